/*
 * Shows Qt message boxes and file dialogs for the program's prompts interface. Each call converts
 * its UTF-8 string_views to QString and uses the application's name when no caption is given.
 * OpenFile and SaveFile share one dialog runner that differs only in accept mode and file mode.
 * The Windows-style filter string is converted to Qt's name-filter form before the dialog opens.
 */
#include "skin/prompts.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace velkarn {
namespace {

// Uses the explicit length, since a string_view need not end in a null character.
QString Q(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An empty caption falls back to the application's name, so no box shows an empty title.
QString CaptionOr(std::string_view caption) {
    return caption.empty() ? QCoreApplication::applicationName() : Q(caption);
}

// The folder a file dialog opens in: the one asked for, else the one the
// initial name carries ("<data folder>/*.fwc"), so the dialog never falls
// back to whatever folder the program was started from.
QString StartFolder(const FileDialogRequest& request) {
    if (!request.initialFolder.empty())
        return Q(request.initialFolder);
    const QString name = Q(request.initialName);
    return name.contains(QLatin1Char('/')) ? QFileInfo(name).path() : QString();
}

std::optional<std::string> RunFileDialog(QWidget* parent, const FileDialogRequest& request, bool save) {
    QFileDialog dialog(parent, QString(), StartFolder(request), QtFilterFromWindows(request.filter));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving accepts a name that does not exist yet, while opening only accepts an existing file.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt adds this suffix when the typed name has none.
    dialog.setDefaultSuffix(Q(request.defaultExtension));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // A name without a pattern is offered as the file to take.
    if (!request.initialName.empty() && request.initialName.find('*') == std::string::npos)
        dialog.selectFile(Q(request.initialName));
    // Cancelling, or accepting with nothing selected, gives nullopt; otherwise only the first
    // selected file is returned.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

} // namespace

// Pairs label and pattern parts; a last unpaired part is dropped. For example,
// "(*.fwc)|*.fwc|(*.*)|*.*||" splits into four parts, each label already holds its "(pattern)",
// and the result is "(*.fwc);;(*.*)". A pattern "*.a;*.b" becomes "*.a *.b".
QString QtFilterFromWindows(const std::string& filter) {
    const QStringList parts = Q(filter).split(QLatin1Char('|'), Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString patterns = QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
        // Qt reads the patterns from the last parentheses; a label that already shows them is kept.
        filters << (parts[i].contains(QStringLiteral("(%1)").arg(patterns))
                        ? parts[i]
                        : QStringLiteral("%1 (%2)").arg(parts[i], patterns));
    }
    return filters.join(QStringLiteral(";;"));
}

void QtPrompts::Ok(std::string_view text, std::string_view caption, PromptKind kind) {
    const QMessageBox::Icon icon = kind == PromptKind::kError     ? QMessageBox::Critical
                                   : kind == PromptKind::kWarning ? QMessageBox::Warning
                                                                  : QMessageBox::Information;
    // A modal box over m_parent; exec blocks until it is closed.
    QMessageBox box(icon, CaptionOr(caption), Q(text), QMessageBox::Ok, m_parent);
    box.exec();
}

bool QtPrompts::YesNo(std::string_view text, std::string_view caption) {
    // No is the default button, so pressing Enter answers no.
    return QMessageBox::question(m_parent, CaptionOr(caption), Q(text), QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void QtPrompts::TopmostOk(std::string_view text, std::string_view caption) {
    QMessageBox box(QMessageBox::Warning, CaptionOr(caption), Q(text), QMessageBox::Ok, m_parent);
    // Kept above other windows, unlike Ok's box.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

std::optional<std::string> QtPrompts::OpenFile(const FileDialogRequest& request) {
    return RunFileDialog(m_parent, request, false);
}

std::optional<std::string> QtPrompts::SaveFile(const FileDialogRequest& request) {
    return RunFileDialog(m_parent, request, true);
}

} // namespace velkarn
