#pragma once

#include "driver/command_run.h"

#include <QString>

#include <functional>

class QWidget;

// Every message box of the bench goes through here, so tests can answer
// them ahead of time instead of facing a modal box.
namespace shell::MessageBoxes {

using Kind = driver::BoxKind;

// Shows a modal box with one OK button and the icon of its kind; returns
// when the operator has confirmed it. Non-empty `details` (technical text for
// whoever investigates) sit behind the box's details button.
void show(QWidget* parent, Kind kind, const QString& text, const QString& details = {});

// While set, boxes are handed to `answer` instead of being shown.
using Answer = std::function<void(Kind kind, const QString& text, const QString& details)>;
void setAnswer(Answer answer);

} // namespace shell::MessageBoxes
