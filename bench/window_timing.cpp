// Times the window's merge, split and append from the click to the report, offscreen,
// beside the same operations run through a front end that does nothing at its yields (as
// the command line's quiet run), and through one that only handles pending events there.
// The difference shows what the window adds: event handling at the yields, the busy
// panel's animation, the report box.
//
//   QT_QPA_PLATFORM=offscreen tolvarix_bench_window LIST [RUNS]

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "ToolsUnit/tools_frm.h"
#include "common/message_host.h"
#include "common/operation_context.h"
#include "common/pub.h"
#include "tidy/list/gather_sources.h"
#include "tidy/ops/operations.h"
#include "widgets/window_context.h"

using namespace tolvarix;

namespace {

// Answers every box at once, as a user who closes it the moment it shows.
class QuietBoxes : public IMessageHost {
 public:
  void ShowInfo(std::string_view, std::string_view) override {}
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
};

class QuietHost : public FrameHost {
 public:
  explicit QuietHost(bool events) : events_(events) {}
  void ShowInfo(std::string_view) override {}
  void Yield(const Progress&) override {
    if (events_) QCoreApplication::processEvents();
  }

 private:
  bool events_;
};

double Seconds(const std::function<void()>& run, int runs) {
  double best = 1e9;
  for (int r = 0; r < runs; ++r) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(
        best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: tolvarix_bench_window LIST [RUNS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  const std::string list = argv[1];
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / "tolvarix-bench-window";
  std::filesystem::create_directories(out);

  SetWindowLocale(SystemLocale::FromEnvironment());
  Pub.SetApplicationTitle("Tolvarix");
  QuietBoxes boxes;
  Pub.SetMessageHost(&boxes);
  TToolsFrm form((out / "").string());
  form.UpdatePageAddress = "about:blank";
  form.show();
  QCoreApplication::processEvents();
  form.edtSourceAddr->SetText(list);
  form.edtOutAddr->SetText((out / "out.txt").string());
  form.SpinEdit1->SetText("200000");
  form.Edit2->SetText(",");

  const OperationContext context{SystemLocale::FromEnvironment()};
  TeLanguage texts;
  RegisterMainWindowTexts(texts, context.locale.Page());
  FrameInputs inputs{context};
  inputs.sourceText = list;
  inputs.sourceLines = SplitMemoLines(list);
  inputs.outPath = (out / "core.txt").string();

  struct Row {
    const char* name;
    TButton* button;
    std::function<void(FrameHost&)> core;
  } rows[] = {
      {"merge", form.Button9, [&](FrameHost& h) { MergeOutput(inputs, texts, h); }},
      {"split", form.Button8, [&](FrameHost& h) { SplitOutput(inputs, 200000, texts, h); }},
      {"append", form.Button17, [&](FrameHost& h) { AppendSuffixOutput(inputs, ",", texts, h); }},
  };
  std::printf(
      "| operation | window s | core, no event handling s | core, events at yields s | "
      "window / core |\n|---|---|---|---|---|\n");
  for (Row& row : rows) {
    const double window = Seconds([&] { row.button->Click(); }, runs);
    QuietHost plain(false), events(true);
    const double core = Seconds([&] { row.core(plain); }, runs);
    const double withEvents = Seconds([&] { row.core(events); }, runs);
    std::printf("| %s | %.3f | %.3f | %.3f | %.2f |\n", row.name, window, core, withEvents,
                window / core);
  }
  Pub.SetMessageHost(nullptr);
  std::filesystem::remove_all(out);
  return 0;
}
