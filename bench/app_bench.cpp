// SPDX-FileCopyrightText: 2026 The Varrowby developers
//
// SPDX-License-Identifier: GPL-3.0-or-later

// The window's speed: start to a shown window, Generate on a page of 40,000 channel rows,
// and Save of the text that Generate made; Generate, Undo and Redo on a page of 2,000 rows
// (about the largest real page) and on a page of 50 MB (153,140 lines), with where
// Generate's time goes on the latter, next to the converter's whole process on the same
// pages: this build's, and the binary in VARROWBY_BENCH_CLI when it is set. Times are CPU.
// Runs on the offscreen platform unless another is set.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/app.h"
#include "app/output_area.h"
#include "bench/page_gen.h"
#include "convert/pipeline.h"
#include "lines/compose.h"
#include "tests/test_files.h"

namespace {

using varrowby::App;

struct SilentDialogs : varrowby::Dialogs {
  QString save_path;
  bool quiet = false;  // errors are expected and only counted
  int errors = 0;
  QString open_html_file(QWidget*, const QString&) override { return QString(); }
  QString save_text_file(QWidget*, const QString&, const QString&) override { return save_path; }
  bool ask_replace(QWidget*, const QString&) override { return true; }
  QString open_srvid_file(QWidget*, const QString&) override { return QString(); }
  std::optional<bool> confirm_update(QWidget*, const varrowby::UpdatePreview&) override {
    return std::nullopt;
  }
  void show_error(QWidget*, const QString& message) override {
    ++errors;
    if (!quiet) std::fprintf(stderr, "error: %s\n", qPrintable(message));
  }
};

QTemporaryDir& scratch() {
  static QTemporaryDir dir;
  return dir;
}

const QString& page_of_40000_rows() {
  static const QString path = [] {
    const QString file = scratch().filePath(QStringLiteral("40000.html"));
    std::ofstream(file.toStdString(), std::ios::binary) << varrowby::make_channel_page_rows(40000);
    return file;
  }();
  return path;
}

// About the largest real page: 2,000 channel rows, 2,000 lines.
const QString& page_of_2000_rows() {
  static const QString path = [] {
    const QString file = scratch().filePath(QStringLiteral("2000.html"));
    std::ofstream(file.toStdString(), std::ios::binary) << varrowby::make_channel_page_rows(2000);
    return file;
  }();
  return path;
}

// Writes test::nested_tables_page(levels), whose lines outgrow the area's bound.
QString nested_page(int levels) {
  const QString file = scratch().filePath(QStringLiteral("nested%1.html").arg(levels));
  std::ofstream(file.toStdString(), std::ios::binary) << varrowby::test::nested_tables_page(levels);
  return file;
}

// The page of 50 MB, as reader_bench makes it.
const QString& page_of_50_mb() {
  static const QString path = [] {
    const QString file = scratch().filePath(QStringLiteral("50mb.html"));
    std::ofstream(file.toStdString(), std::ios::binary) << varrowby::make_channel_page(50u << 20);
    return file;
  }();
  return path;
}

// The lines Generate makes of the 50 MB page with the default layout, as UTF-8.
std::string lines_of_50_mb(std::uint64_t* count = nullptr) {
  const varrowby::Slots layout = varrowby::default_slots();
  std::string text;
  varrowby::LineBlocks lines(varrowby::LineLayout("0B00", {}, layout, "\n"),
                             [&text](std::string& block) {
                               text += block;
                               block.clear();
                               return true;
                             });
  const varrowby::ConvertedPage made =
      varrowby::convert_page_file(page_of_50_mb().toStdString(), lines);
  if (count) *count = made.stats.channels;
  lines.finish();
  return text;
}

// A window ready to generate: default layout, the 40,000-row page in the path entry.
struct Window {
  QWidget root;
  SilentDialogs* dialogs = new SilentDialogs;
  App* app = new App(&root, std::unique_ptr<varrowby::Dialogs>(dialogs));
  QLineEdit* path() { return root.findChild<QLineEdit*>(QStringLiteral("html_path_var")); }
  QPlainTextEdit* output() { return root.findChild<QPlainTextEdit*>(QStringLiteral("output")); }
  Window() {
    for (std::size_t i = 0; i < varrowby::kSlotCount; ++i) {
      const std::string_view choice = varrowby::kDefaultLayout.slots[i];
      root.findChild<QComboBox*>(QStringLiteral("format_var%1").arg(i + 1))
          ->setCurrentText(QString::fromUtf8(choice.data(), static_cast<qsizetype>(choice.size())));
    }
    path()->setText(page_of_40000_rows());
    dialogs->save_path = scratch().filePath(QStringLiteral("oscam.srvid.txt"));
    root.show();
    if (!QTest::qWaitForWindowExposed(&root)) std::fprintf(stderr, "window not exposed\n");
  }
};

void window_shown(benchmark::State& state) {
  for (auto _ : state) {
    QWidget root;
    App app(&root);
    root.show();
    benchmark::DoNotOptimize(QTest::qWaitForWindowExposed(&root));
  }
}

void generate_40000_rows(benchmark::State& state) {
  Window window;
  for (auto _ : state) {
    window.app->generate();
    QCoreApplication::processEvents();  // lay out and paint what Generate showed
  }
  state.counters["lines"] = static_cast<double>(window.output()->blockCount() - 1);
}

// Generate's stages on the 50 MB page, each alone: the page to lines (read, parse, find the
// channels, compose), the lines to the area's text, and the area filled, laid out and
// painted; then the whole Generate, its Undo and its Redo.
void stage_page_to_lines(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(lines_of_50_mb());
}

void stage_lines_to_text(benchmark::State& state) {
  const std::string lines = lines_of_50_mb();
  for (auto _ : state) benchmark::DoNotOptimize(QString::fromStdString(lines));
}

void stage_fill_area(benchmark::State& state) {
  std::uint64_t count = 0;
  const QString text = QString::fromStdString(lines_of_50_mb(&count));
  Window window;
  auto* area = static_cast<varrowby::OutputArea*>(window.output());
  for (auto _ : state) {
    area->show_lines(text, static_cast<qsizetype>(count));
    QCoreApplication::processEvents();
  }
}

// Generate on `page()`, the repaint included.
void generate_page(benchmark::State& state, const QString& (*page)()) {
  Window window;
  window.path()->setText(page());
  for (auto _ : state) {
    window.app->generate();
    QCoreApplication::processEvents();
  }
  state.counters["lines"] = static_cast<double>(window.output()->toPlainText().count(u'\n'));
}

// Undo or Redo of a Generate on `page()` that replaced another one's lines.
void undo_or_redo(benchmark::State& state, const QString& (*page)(), bool undo) {
  Window window;
  window.path()->setText(page());
  window.app->generate();
  window.app->generate();
  for (auto _ : state) {
    state.PauseTiming();
    if (!undo) window.output()->undo();
    QCoreApplication::processEvents();
    state.ResumeTiming();
    if (undo) {
      window.output()->undo();
    } else {
      window.output()->redo();
    }
    QCoreApplication::processEvents();
    state.PauseTiming();
    if (undo) window.output()->redo();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}

// The whole process of the converter `cli` on `page`, writing to /dev/null: its CPU, user
// and system, as the shell's time gives it.
void converter_process(benchmark::State& state, const QByteArray& cli, const QByteArray& page) {
  for (auto _ : state) {
    const pid_t child = ::fork();
    if (child == 0) {
      if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr))
        ::_exit(126);
      ::execl(cli.constData(), cli.constData(), page.constData(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    rusage used{};
    ::wait4(child, &status, 0, &used);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the converter failed");
    const auto seconds = [](const timeval& t) {
      return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    state.SetIterationTime(seconds(used.ru_utime) + seconds(used.ru_stime));
  }
}

// Generate on a nested page whose lines the window refuses: 600 levels make 358,203 lines
// of 135 MB (over the byte bound), 1,500 levels 2,245,503 lines (over the line bound).
void generate_refused(benchmark::State& state) {
  Window window;
  window.path()->setText(nested_page(static_cast<int>(state.range(0))));
  window.dialogs->quiet = true;
  for (auto _ : state) window.app->generate();
  if (window.dialogs->errors != state.iterations()) state.SkipWithError("not refused");
}

void save_40000_lines(benchmark::State& state) {
  Window window;
  window.app->generate();
  for (auto _ : state) window.app->save_to_file();
  state.counters["bytes"] = static_cast<double>(window.output()->document()->characterCount());
}

BENCHMARK(window_shown)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(generate_40000_rows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(stage_page_to_lines)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(stage_lines_to_text)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(stage_fill_area)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(generate_page, 2000_rows, &page_of_2000_rows)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(undo_or_redo, undo_2000_rows, &page_of_2000_rows, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(undo_or_redo, redo_2000_rows, &page_of_2000_rows, false)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(generate_page, 50_mb, &page_of_50_mb)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(undo_or_redo, undo_50_mb, &page_of_50_mb, true)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(undo_or_redo, redo_50_mb, &page_of_50_mb, false)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();
BENCHMARK(generate_refused)->Arg(600)->Arg(1500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(save_40000_lines)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const auto start = std::chrono::steady_clock::now();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  {
    // From the start of main to the first window on screen, once, as a user sees it.
    QWidget root;
    App app(&root);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root)) std::fprintf(stderr, "window not exposed\n");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::printf("first window shown %.1f ms after main started\n", took.count());
  }
  // The converter of this build, and another one to hold Generate against in the same run,
  // on both pages that Generate is held against it on.
  for (const auto& [page_name, page] :
       {std::pair{"2000_rows", &page_of_2000_rows}, std::pair{"50_mb", &page_of_50_mb}}) {
    for (const auto& [cli_name, cli] :
         {std::pair{"this_build", QByteArrayLiteral(VARROWBY_CLI)},
          std::pair{"VARROWBY_BENCH_CLI", qgetenv("VARROWBY_BENCH_CLI")}}) {
      if (cli.isEmpty()) continue;
      const std::string name = std::string("converter_process/") + page_name + "/" + cli_name;
      benchmark::RegisterBenchmark(name.c_str(), converter_process, cli, page().toLocal8Bit())
          ->Unit(benchmark::kMillisecond)
          ->UseManualTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
