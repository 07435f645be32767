#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include <QApplication>
#include <QPointer>
#include <QWidget>

// What a command switches on for its duration, switched off again on every way
// out, an error included. What must outlive the handler (the interpolation
// run's) is held in a scope of its own on the heap.

// The hourglass.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Delivers the input that is waiting for the windows now (the window system
// asked for what it still holds), so that whatever arrived while a widget was
// disabled reaches it disabled and is dropped, instead of acting once it is
// enabled again.
inline void DropPendingInput() {
  if (QCoreApplication::instance() && !QCoreApplication::closingDown()) QGuiApplication::sync();
}

// Widgets disabled, each enabled again only if it was enabled before. A click
// made while they were disabled is not replayed afterwards: the pending input is
// dropped before they come back.
class TDisabledWidgets {
public:
  TDisabledWidgets(std::initializer_list<QWidget*> widgets) {
    // All looked at before any is disabled: a window disabled first would make
    // its own buttons read as disabled.
    for (QWidget* widget : widgets) fWidgets.emplace_back(widget, widget->isEnabled());
    for (QWidget* widget : widgets) widget->setEnabled(false);
  }
  ~TDisabledWidgets() {
    DropPendingInput();
    for (const auto& [widget, wasEnabled] : fWidgets)
      if (widget && wasEnabled) widget->setEnabled(true);
  }
  TDisabledWidgets(const TDisabledWidgets&) = delete;
  TDisabledWidgets& operator=(const TDisabledWidgets&) = delete;

private:
  std::vector<std::pair<QPointer<QWidget>, bool>> fWidgets;
};
