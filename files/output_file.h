// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "files/cleanup.h"
#include "files/files.h"

namespace varrowby {

namespace platform {
struct FileInfo;
}

// How an output is written. Decided once, when it is opened, from what the open
// descriptor is; the reason says why.
enum class OutputMode {
  descriptor,  // an open descriptor of the process, written where it stands
  direct,      // not a regular file (a device, a FIFO): the bytes go straight in
  replace,     // a temporary file beside it is renamed over the name on commit
  in_place,    // the bytes wait in a temporary file and are copied over the old content
};

enum class OutputReason {
  standard_output,          // descriptor: standard output itself
  named_descriptor,         // descriptor: /dev/stdout, /dev/fd/N, /proc/self/fd/N however spelled
                            // or linked to
  not_a_regular_file,       // direct
  replaceable,              // replace: a new file, or one a new file can stand in for whole
  hard_link,                // in place: the file has other names (hard links)
  mount_point,              // in place: the file is mounted on its name
  name_leads_elsewhere,     // in place: the name no longer leads to the file that was opened
  directory_takes_no_file,  // in place: its directory takes no new file or keeps every name
                            // (read-only, append-only, /proc)
  identity_not_carried,     // in place: a new file could not get its owner, group, mode or
                            // attributes
};

// What an output may be.
enum class OutputTarget {
  any,           // whatever the name opens, as the shell's ">" takes it
  regular_file,  // a regular file only: a FIFO or a device is refused, and the open never
                 // waits for a FIFO's reader
};

// Returns the reason's name as the tests and the notes spell it ("hard_link").
std::string_view to_string(OutputReason reason);

// What fstat/statx say of an output opened by name and of its directory.
struct OutputFacts {
  bool regular = true;                 // a regular file
  std::uint64_t links = 1;             // its hard links
  bool mount_point = false;            // it is mounted on its name (a bind mount)
  bool name_leads_to_it = true;        // its name, behind any symbolic link, leads to it
  bool directory_keeps_names = false;  // its directory is append-only or immutable
};

struct OutputPlan {
  OutputMode mode = OutputMode::replace;
  OutputReason reason = OutputReason::replaceable;
  bool operator==(const OutputPlan&) const = default;
};

// Returns how an output opened by name is written, and why: direct, replace or in place.
// A replace may still turn into a write in place when the directory refuses the temporary
// file, or the file's identity cannot be carried over (see OutputFile).
OutputPlan decide_output(const OutputFacts& facts);

// A failed output. what() is the system's description of the error.
class OutputError : public std::system_error {
 public:
  enum class Kind {
    output,              // the output failed and is as it was
    temp_directory,      // the temporary directory ($TMPDIR) could not keep the bytes; place()
                         // is the directory; the output is as it was
    partly_written,      // the old content was partly overwritten; the complete new content
                         // is kept in the file place()
    not_a_regular_file,  // OutputTarget::regular_file, and the name opens something else;
                         // nothing was written
  };
  OutputError(Kind kind, std::error_code code, std::string place = {});
  Kind kind() const noexcept { return kind_; }
  const std::string& place() const noexcept { return place_; }

 private:
  Kind kind_;
  std::string place_;  // UTF-8
};

// An output written as the shell's "> NAME" would, never leaving a partial file.
// NAME is opened the way the shell opens it, so that the system judges links, FIFOs and
// others' files in sticky directories; decide_output then works from that descriptor:
// - a descriptor of the process named as a file is written where it stands;
// - what is not a regular file (a device, a FIFO) is written as the bytes come;
// - a regular file is replaced: the bytes go to ".NAME.varrowby-XXXXXX" beside the file
//   that NAME leads to, which is flushed and renamed over it on commit, carrying what the
//   old file had (owner and group, mode without setuid, setgid and sticky, access control
//   list and the extended attributes the process can see, and nothing more);
// - unless that cannot be (see OutputReason): the bytes then wait in such a file beside
//   it or in the temporary directory, and commit copies them over the old content, under the
//   file's advisory lock and with the end of the process by a signal held back. Should
//   the copy fail, the complete new content is kept and the error says where.
// Temporary files and a file that the open created are removed on failure, on
// destruction before commit, and when a signal ends the process (see prepare_process).
class OutputFile {
 public:
  // Opens the output named by the UTF-8 text `path`, which must be what `target` allows.
  // Throws OutputError.
  explicit OutputFile(std::string_view path, OutputTarget target = OutputTarget::any);
  // Returns the output that writes to standard output.
  static OutputFile standard_output();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Removes what the run made when commit was not reached.
  ~OutputFile();

  OutputMode mode() const { return mode_; }
  OutputReason reason() const { return reason_; }
  // Returns the identity of the file the bytes are written over, when it has one.
  // Replace writes over none: its old file is untouched until its name is given away.
  std::optional<FileId> written_over() const;
  // Returns the bytes the output held when it was opened: 0 for a new file and for what is
  // not a regular file.
  std::uint64_t old_size() const { return old_size_; }
  // Writes all of `bytes`. Throws OutputError.
  void write(std::string_view bytes);
  // Takes the lock under which commit writes in place, waiting at most `patience` for it.
  // Returns false when another program holds it still; true at once in the other modes.
  bool lock(std::chrono::milliseconds patience);
  // Takes that lock, waiting as long as another program holds it. Throws OutputError.
  void wait_for_lock();
  // Makes what was written the output. Throws OutputError; the output is then as it was,
  // unless the kind is partly_written.
  void commit();
  // Commits under the lock (see wait_for_lock) unless the file the UTF-8 text `path` leads to
  // no longer has the stamp `read`; returns false then, with nothing committed.
  bool commit_if_unchanged(std::string_view path, const FileStamp& read);

 private:
  struct StandardOutput {};
  explicit OutputFile(StandardOutput);
  void prepare(const std::filesystem::path& path);
  void prepare_replace(const std::filesystem::path& name, const std::filesystem::path& path,
                       const platform::FileInfo& info);
  void write_in_place_instead(OutputReason reason, const std::filesystem::path& target,
                              const std::filesystem::path& path);
  bool make_temp_beside(const std::filesystem::path& target);
  void make_temp_in_temp_dir(const std::filesystem::path& target);
  void copy_in_place();
  void discard() noexcept;

  // Replace and in place: the file that write() puts the bytes in until commit.
  struct Temp {
    int fd = -1;
    CleanupName name;
    // Its directory: as reached through `dir_handle` for the file system's calls, and as
    // the user knows it for messages.
    std::filesystem::path dir, shown_dir;
    int dir_handle = -1;
    bool in_temp_dir = false;  // the temporary directory ($TMPDIR), not the output's
  };

  OutputMode mode_ = OutputMode::descriptor;
  OutputReason reason_ = OutputReason::standard_output;
  int fd_ = -1;  // the output itself
  bool owns_fd_ = false;
  bool created_ = false;      // the open made the output
  CleanupName made_;          // the output, when the open made it
  std::optional<FileId> id_;  // of the output, when it is a regular file
  std::uint64_t old_size_ = 0;
  std::uint64_t length_ = 0;      // written so far
  std::filesystem::path target_;  // replace: the name the temporary file takes
  bool locked_ = false;           // in place: the file's lock is held
  Temp temp_;
};

}  // namespace varrowby
