#pragma once

#include <QString>

class QWidget;

namespace window {

// The help window's text (HTML): what each button does, the checks and
// the problem lines, the code table's labels, notices and hints, the keys,
// the command line and the version.
QString HelpHtml();

// Shows the help window beside `parent`, made once and shown again; it is
// no modal dialog, so the window stays usable while it is open.
void ShowHelpWindow(QWidget* parent);

}  // namespace window
