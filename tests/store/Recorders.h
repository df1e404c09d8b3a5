#pragma once
// Records message boxes and assertion reports while alive, and puts the previous
// handlers back after. Each event can also go to a shared call log.

#include <functional>
#include <string>
#include <vector>

#include "platform/framework/Assert.h"
#include "platform/shell/Shell.h"
#include "platform/text/Utf8.h"

namespace testing_support {

class Recorders {
  public:
    explicit Recorders(std::function<void(const std::string&)> onEvent = {})
        : m_onEvent(std::move(onEvent)) {
        m_previousBox = shell::SetMessageBoxHandler([this](const shell::MessageBoxRequest& box) {
            boxes.push_back(box.text);
            captions.push_back(box.caption);
            if (m_onEvent)
                m_onEvent("box " + text::ToUtf8(box.text));
            return IDOK;
        });
        m_previousAssert = afx::SetAssertHandler([this](const afx::AssertReport& report) {
            asserts.push_back(report);
            if (m_onEvent)
                m_onEvent("assert " + report.file);
        });
    }
    ~Recorders() {
        shell::SetMessageBoxHandler(std::move(m_previousBox));
        afx::SetAssertHandler(std::move(m_previousAssert));
    }
    Recorders(const Recorders&) = delete;
    Recorders& operator=(const Recorders&) = delete;

    std::vector<std::wstring> boxes;
    std::vector<std::wstring> captions;
    std::vector<afx::AssertReport> asserts;

  private:
    std::function<void(const std::string&)> m_onEvent;
    shell::MessageBoxHandler m_previousBox;
    afx::AssertHandler m_previousAssert;
};

}  // namespace testing_support
