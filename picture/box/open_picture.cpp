/*
 * Holds the open-file dialog component and everything that turns a chosen file into the shown
 * picture. FileDialogControl only stores the filter and last file name behind the runtime's
 * properties. showOpenDialog converts that filter with nameFiltersFromFilterText and runs Qt's
 * dialog, writing a confirmed path back into the control. The open handlers then send the path
 * through the rt accessors to the edit box and the picture box. Command-line arguments and dropped
 * URLs are reduced to one absolute path by helpers of their own.
 */
#include "picture/box/open_picture.h"

#include "picture/box/picture_box.h"
#include "runtime/files.h"

#include <QFileDialog>
#include <QFileInfo>

namespace picture {

FileDialogControl::FileDialogControl(QWidget* parent)
    : QWidget(parent)
{
    // Hidden from the start; writes to Visible are accepted but ignored below.
    hide();
}

std::optional<rt::Value> FileDialogControl::hostProperty(rt::Property p, int) const
{
    if (p == rt::Property::Filter)
        return filter;
    if (p == rt::Property::FileName)
        return fileName;
    return std::nullopt;
}

bool FileDialogControl::setHostProperty(rt::Property p, int, const rt::Value& v)
{
    if (p == rt::Property::Filter)
        filter = rt::toText(v);
    else if (p == rt::Property::FileName)
        fileName = rt::toText(v);
    else if (p == rt::Property::Visible)
        return true; // never visible itself
    else
        return false;
    return true;
}

QStringList nameFiltersFromFilterText(const QString& filter)
{
    QString text = filter;
    // Trailing whitespace is dropped and "||" is added unless already present, so the last pair is
    // always followed by an empty field. For example, "Bitmaps|*.bmp;*.dib" splits into Bitmaps,
    // *.bmp;*.dib and two empty fields, and yields "Bitmaps (*.bmp *.dib)".
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    if (!text.isEmpty() && !text.endsWith(QLatin1String("||")))
        text += QLatin1String("||");
    QStringList filters;
    const QStringList fields = text.split(QLatin1Char('|'));
    // Pairs of display text and pattern list, up to the empty field.
    for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
        if (fields[i].isEmpty())
            break;
        // Empty patterns from doubled ';' are skipped.
        const QString patterns = fields[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        filters << fields[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}

bool showOpenDialog(FileDialogControl& control, QWidget* owner)
{
    QFileDialog dialog(owner);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Show each entry by its display text alone, not its patterns a second time.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setWindowModality(Qt::WindowModal);
    const QStringList filters = nameFiltersFromFilterText(control.filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.first());
    }
    if (!control.fileName.isEmpty()) {
        // The last confirmed file reopens its folder with its name preselected.
        const QFileInfo last(control.fileName);
        dialog.setDirectory(last.absolutePath());
        dialog.selectFile(last.fileName());
    }
    // A rejected dialog returns before fileName is touched.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    control.fileName = QFileInfo(dialog.selectedFiles().first()).absoluteFilePath();
    return true;
}

namespace {

// Steps that follow a confirmed dialog: the path into the edit box, the
// file named there into the picture box, stretched.
void showConfirmedFile(const OpenTargets& t)
{
    rt::setText(t.pathEdit, rt::fileName(t.dialog));
    // The bytes are read from the path the edit box now holds, so the loaded file is the one the
    // box names.
    rt::setPicture(t.pictureBox, rt::readFileBytes(rt::textOf(t.pathEdit)));
    rt::setDisplayMode(t.pictureBox, int(DisplayMode::Stretched));
}

} // namespace

void openPicture(const OpenTargets& t)
{
    // The filter is set again on every click, before the dialog is shown.
    rt::setFilter(t.dialog, kPictureFilter);
    if (!showOpenDialog(*t.dialog, t.owner))
        return;
    showConfirmedFile(t);
}

void openConfirmedFile(const OpenTargets& t, const QString& path)
{
    // Stored absolute, so the next dialog opens in this file's folder.
    rt::setFileName(t.dialog, QFileInfo(path).absoluteFilePath());
    showConfirmedFile(t);
}

QString commandLinePicture(const QStringList& arguments)
{
    // Entry 0 is the program itself; a missing or empty first argument means no picture.
    if (arguments.size() < 2 || arguments[1].isEmpty())
        return {};
    const QString& argument = arguments[1];
    const QUrl url(argument);
    // A file URL becomes its local path; any other argument is taken as typed.
    const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
    return path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
}

QString droppedPictureFile(const QList<QUrl>& urls)
{
    for (const QUrl& url : urls) {
        // URLs that are not local, paths that do not exist and folders are skipped, and the first
        // file that passes is returned.
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        const QFileInfo info(path);
        if (!path.isEmpty() && info.exists() && !info.isDir())
            return path;
    }
    return {};
}

} // namespace picture
