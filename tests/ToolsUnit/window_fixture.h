#pragma once
// A main window built in a fresh folder that stands in for the executable's folder, with
// message boxes that record what they were asked and answer as scripted.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ToolsUnit/tools_frm.h"
#include "common/message_host.h"
#include "common/pub.h"
#include "support/temp_dir.h"
#include "widgets/window_context.h"

namespace tolvarix::testing {

struct RecordedBox {
  bool question = false;
  std::string text;
  std::string caption;
  std::string details;     // shown behind the box's details button
  bool busyShown = false;  // the busy panel was visible while the box was open
  bool animating = false;
};

class RecordingMessageHost : public IMessageHost {
 public:
  void ShowInfo(std::string_view text, std::string_view caption) override {
    Record(false, text, caption);
  }
  void ShowDetailedInfo(std::string_view text, std::string_view caption,
                        std::string_view details) override {
    Record(false, text, caption, details);
  }
  bool AskYesNo(std::string_view text, std::string_view caption) override {
    Record(true, text, caption);
    if (answers.empty()) return false;
    bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  std::vector<RecordedBox> boxes;
  std::deque<bool> answers;  // for AskYesNo, in order; No once they run out
  // Runs while a box is open, as the user's reading time would.
  std::function<void(const RecordedBox&)> whileOpen;
  const TToolsFrm* form = nullptr;

 private:
  void Record(bool question, std::string_view text, std::string_view caption,
              std::string_view details = {}) {
    RecordedBox box{question, std::string(text), std::string(caption), std::string(details)};
    if (form) {
      box.busyShown = form->Panel1->Visible();
      box.animating = form->Animate1->Active();
    }
    boxes.push_back(box);
    if (whileOpen) whileOpen(boxes.back());
  }
};

class WindowTest : public ::testing::Test {
 protected:
  WindowTest() {
    SetWindowLocale(SystemLocale::FromName("C.UTF-8"));
    Pub.SetApplicationTitle("Tolvarix");
    Pub.SetMessageHost(&messages);
    // The user's configuration folder of the test, empty until a test fills it.
    ::setenv("XDG_CONFIG_HOME", ConfigHome().c_str(), 1);
  }
  ~WindowTest() override {
    form.reset();
    Pub.SetMessageHost(nullptr);
  }

  // The window, built on first use so a test can put files in the folder before.
  TToolsFrm& Window() {
    if (!form) {
      form = std::make_unique<TToolsFrm>(WindowContext(), Folder());
      messages.form = form.get();
    }
    return *form;
  }
  // Shows the window without sending the update page out to the network.
  static void ShowQuietly(TToolsFrm& w) {
    w.UpdatePageAddress = "about:blank";
    w.show();
  }
  std::string Folder() const { return dir.Root().string() + "/"; }
  std::string ConfigHome() const { return dir.Path("config"); }
  // A file in the configuration folder, $XDG_CONFIG_HOME/tolvarix/.
  std::string WriteConfigFile(std::string_view name, std::string_view bytes) const {
    std::filesystem::create_directories(ConfigHome() + "/tolvarix");
    return dir.Write("config/tolvarix/" + std::string(name), bytes);
  }

  // The texts of the boxes shown so far.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const RecordedBox& box : messages.boxes) texts.push_back(box.text);
    return texts;
  }

  TempDir dir;
  RecordingMessageHost messages;
  std::unique_ptr<TToolsFrm> form;
};

}  // namespace tolvarix::testing
