/*
 * Builds the help page as one HTML string and shows it in a dialog that stays open beside the main
 * window. HelpHtml puts the paragraphs generated from the code table between two fixed texts and
 * ends with the version. ShowHelpWindow builds that string when it first creates the dialog; later
 * calls find the same dialog among the parent's children and bring it forward.
 */
#include "window/help_window.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <string>
#include <string_view>

#include "conversion/code_table.h"
#include "conversion/field_tags.h"
#include "window/window_texts.h"

#ifndef E2X_VERSION
#define E2X_VERSION "0"
#endif

namespace window {
namespace {

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The code table's labels and codes, one table a labelled column.
QString CodeTables() {
  QString html;
  // Columns count from 1 and the arrays from 0, so column 1 reads index 0. A column without label
  // rows gets no paragraph.
  for (int column = 1;
       column <= static_cast<int>(conversion::kFieldTags.size()); ++column) {
    const std::optional<conversion::LabelRows> rows =
        conversion::LabelRowsOf(column);
    if (!rows) continue;
    html +=
        Text(kHelpCodesOpen)
            .arg(Text(kHelpColumnNames[static_cast<size_t>(column - 1)]))
            .arg(column)
            .arg(Text(conversion::kFieldTags[static_cast<size_t>(column - 1)]));
    QStringList pairs;
    // The last row belongs to the column too, hence <=.
    for (int row = rows->first; row <= rows->last; ++row) {
      const conversion::CodeRow& code =
          conversion::kCodeTable[static_cast<size_t>(row)];
      pairs << Text(code.label) + Text(kHelpCodeIs) + Text(code.code);
    }
    html += pairs.join(Text(kHelpCodeAnd)) + QStringLiteral("</p>");
  }
  return html;
}

}  // namespace

QString HelpHtml() {
  QString html = Text(kHelpHtmlOpen);
  html += CodeTables();
  html += Text(kHelpHtmlAfterCodes);
  html += Text(kHelpVersionOpen) + QStringLiteral(E2X_VERSION) +
          QStringLiteral("</p>");
  return html;
}

void ShowHelpWindow(QWidget* parent) {
  auto* help = parent->findChild<QDialog*>(QStringLiteral("helpWindow"));
  if (help == nullptr) {
    help = new QDialog(parent);
    help->setObjectName(QStringLiteral("helpWindow"));
    help->setWindowTitle(Text(kHelpTitle));
    help->setModal(false);
    auto* layout = new QVBoxLayout(help);
    auto* browser = new QTextBrowser(help);
    browser->setObjectName(QStringLiteral("helpText"));
    browser->setOpenLinks(false);
    browser->setHtml(HelpHtml());
    layout->addWidget(browser);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, help);
    // Close only hides the dialog. It stays a child of `parent`, so the next call finds it by its
    // object name.
    QObject::connect(buttons, &QDialogButtonBox::rejected, help,
                     &QDialog::hide);
    layout->addWidget(buttons);
    help->resize(640, 560);
  }
  help->show();
  help->raise();
  help->activateWindow();
}

}  // namespace window
