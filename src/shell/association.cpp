/*
 * Carries out the file-type association command. After the prompts, it finds MIME types for the
 * extensions in the desktop's database, falling back to our own definitions. It then edits
 * mimeapps.list through KeyFileLines so the player stands first for each type. When no package
 * installed the player, it also writes its own desktop entry, icon and MIME definitions and
 * refreshes the databases with their tools; when a package did, it removes a user entry of our id
 * that would hide the packaged one. Every file goes through writeFile, which throws, so a failed
 * write stops the command at that step.
 */
#include "shell/association.h"

#include "platform/desktopentry.h"
#include "shell/installedfiles.h"
#include "shell/mimeappslist.h"
#include "shell/shelllog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <stdexcept>

namespace vindaro::shell {

namespace {

const char* const kWarning =
    "この操作を取り消すことは出来ません。\n決して他人のパソコンでやってはいけません。";
const char* const kFirstQuestion =
    "以下のファイルに関連づけを行います。\n.asf .wmv .mpeg .avi\nその他のファイルは自分でやってください。";
const char* const kSecondQuestion = "本当に関連づけていいですか？\n自分の責任でやりますか？";
const char* const kRealQuestion =
    "以下のファイルは再生できないかもしれません。\n.rm .ra .ram \nこれらも一緒に関連づけしますか？";

const QByteArray kEntryGroup = "Desktop Entry";
const QByteArray kDefaultsGroup = "Default Applications";
const QByteArray kAddedGroup = "Added Associations";

// A missing or unreadable file reads as empty, which KeyFileLines takes as a file with no lines,
// so a first run starts from nothing.
QByteArray readIfPresent(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

[[noreturn]] void throwWriteError(const QString& path, const QString& cause)
{
    throw std::runtime_error(
        QStringLiteral("The file \"%1\" could not be written: %2").arg(path, cause).toStdString());
}

// Replaces the file in one step, so a failed write leaves the old one whole.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile does not make folders, so the parent is made first; mkpath also succeeds when the
    // folder already exists.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throwWriteError(path, QStringLiteral("its folder cannot be made"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwWriteError(path, file.errorString());
    // The result of write is not checked here; QSaveFile remembers a failed write, and commit then
    // fails and leaves the old file in place.
    file.write(bytes);
    if (!file.commit())
        throwWriteError(path, file.errorString());
}

// A string value of a desktop entry, escaped.
QByteArray stringValue(const QByteArray& text)
{
    // Only the backslash and the three control characters are escaped; every other byte passes
    // unchanged, so a tab in a path becomes the two characters \t.
    QByteArray value;
    for (char c : text) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

// One argument of an Exec line: quoted, '%' doubled, then escaped as a string value.
QByteArray quotedExecArgument(const QByteArray& argument)
{
    // Two layers of quoting: inside the double quotes, '"', '`', '$' and '\' get a backslash and
    // '%' is doubled so it is no field code, then stringValue doubles every backslash again. For
    // /a b/50%$x this gives "/a b/50%%\\$x".
    QByteArray quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    quoted += '"';
    return stringValue(quoted);
}

// Each type is followed by ';', so the value ends with ';'; an empty list gives an empty value.
QByteArray joinTypes(const QStringList& types)
{
    QByteArray list;
    for (const QString& t : types)
        list += t.toUtf8() + ';';
    return list;
}

// Our own desktop entry for a player that no package installed: the packaged
// entry's names, icon and types, starting this program, with the types an
// earlier run registered kept.
void writeDesktopEntry(const AssociationTarget& target, const QStringList& types)
{
    const QString path = target.applicationsDir + QLatin1Char('/') + QLatin1String(kDesktopId);
    const KeyFileLines earlier(readIfPresent(path));
    // The union of three sources in this order: the types DesktopEntryMimeTypes returns, those the
    // existing user entry already lists, then the ones asked for now. removeDuplicates keeps each
    // first occurrence, so a later run for the RealMedia types adds them without losing the video
    // ones.
    QStringList all = platform::DesktopEntryMimeTypes();
    for (const QByteArray& t : SplitList(earlier.value(kEntryGroup, "MimeType").value_or(QByteArray())))
        all.append(QString::fromUtf8(t));
    all += types;
    all.removeDuplicates();
    // The packaged entry's text is the base, and only TryExec, Exec and MimeType are replaced.
    // TryExec holds the bare path as a string value, without the Exec quoting.
    KeyFileLines entry(platform::PackagedDesktopEntry());
    entry.setValue(kEntryGroup, "TryExec", stringValue(QFile::encodeName(target.executable)));
    entry.setValue(kEntryGroup, "Exec", DesktopExecValue(target.executable));
    entry.setValue(kEntryGroup, "MimeType", joinTypes(all));
    writeFile(path, entry.text());
    qCInfo(lcShell) << "association: desktop entry" << path << "for" << all;
}

// The icon the entry names, in the user's icon theme.
void writeIcon(const AssociationTarget& target)
{
    // The scalable hicolor folder takes the SVG unchanged, so no sized copies are written.
    const QString path = target.iconsDir + QStringLiteral("/hicolor/scalable/apps/vindaro.svg");
    writeFile(path, QByteArray(kIconSvg));
    qCInfo(lcShell) << "association: icon" << path;
}

// Runs a database tool of the desktop on `folder`, when it is installed.
void runTool(const char* name, const QString& folder)
{
    // findExecutable searches PATH; a missing tool is only logged, never an error.
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(name));
    if (tool.isEmpty()) {
        qCInfo(lcShell) << "association: no" << name << "here";
        return;
    }
    QProcess process;
    process.start(tool, {folder});
    // A tool that hangs is killed after ten seconds and the command goes on; its exit code is only
    // logged, never checked.
    if (!process.waitForFinished(10000))
        process.kill();
    qCInfo(lcShell) << "association:" << name << folder << "exit" << process.exitCode();
}

// The names the shared MIME database has no type for get ours.
void writeMimeDefinitions(const AssociationTarget& target)
{
    const QString path = target.mimeDir + QStringLiteral("/packages/vindaro.xml");
    // The definitions go to packages/, which update-mime-database reads, so the tool runs right
    // after to rebuild the database from them.
    writeFile(path, QByteArray(kMimeDefinitions));
    qCInfo(lcShell) << "association: MIME definitions" << path;
    runTool("update-mime-database", target.mimeDir);
}

// The player first in the defaults and in the added associations of each
// type; whatever other programs stand there stays behind it.
void writeDefaults(const AssociationTarget& target, const QStringList& types)
{
    // The list is read and edited line by line, so other programs' groups, keys and comments stay
    // untouched.
    KeyFileLines list(readIfPresent(target.mimeAppsList));
    for (const QString& type : types) {
        const QByteArray key = type.toUtf8();
        // For each type, both groups get the same treatment: our id moves to the front and other
        // entries stay behind it in their order, and a missing key starts as just our id. For
        // example, other.desktop; becomes vindaro.desktop;other.desktop;.
        for (const QByteArray& group : {kDefaultsGroup, kAddedGroup})
            list.setValue(group, key, PutFirstInList(list.value(group, key).value_or(QByteArray()), kDesktopId));
    }
    // One write after all types, so a failure leaves the list as it was.
    writeFile(target.mimeAppsList, list.text());
    qCInfo(lcShell) << "association: defaults in" << target.mimeAppsList << "for" << types;
}

bool packaged(const AssociationTarget& target)
{
    // An empty packagedEntry means FindPackagedDesktopEntry found none, and the player then brings
    // its own files.
    return !target.packagedEntry.isEmpty();
}

void associate(const AssociationTarget& target, const QStringList& types)
{
    // The own entry is written before the defaults, so if it fails, no default is written that
    // names an id without an entry.
    if (!packaged(target))
        writeDesktopEntry(target, types);
    writeDefaults(target, types);
}

// The file name of the program an entry's Exec line starts.
QByteArray execProgramName(const QByteArray& exec)
{
    // A quoted program ends at the next '"' and an unquoted one at the first space, then the
    // folder part is cut after the last '/'. "/opt/v b/vindaro" %F gives vindaro, and an empty
    // Exec gives an empty name.
    QByteArray program = exec.trimmed();
    if (program.startsWith('"'))
        program = program.mid(1).split('"').value(0);
    else
        program = program.split(' ').value(0);
    return program.mid(program.lastIndexOf('/') + 1);
}

// A user entry of our id, written when no package was installed, would hide
// the packaged one (its icon, its names, its place in "Open with") and outlive
// the package's removal. Only an entry that starts a "vindaro" goes.
void removeUserEntryHidingThePackaged(const AssociationTarget& target)
{
    const QString path = target.applicationsDir + QLatin1Char('/') + QLatin1String(kDesktopId);
    const KeyFileLines entry(readIfPresent(path));
    // A missing file or an entry without Exec gives an empty name, so, like an entry that starts
    // another program, it is left alone.
    if (execProgramName(entry.value(kEntryGroup, "Exec").value_or(QByteArray())) != "vindaro")
        return;
    // A failed removal is logged but, unlike a failed write, does not stop the command.
    if (!QFile::remove(path)) {
        qCWarning(lcShell) << "association: cannot remove the earlier entry" << path;
        return;
    }
    qCInfo(lcShell) << "association: removed the earlier entry" << path << "that hid the packaged one";
    // With a package, the desktop database is refreshed here only, after a removal;
    // RelateFileTypes refreshes it at the end only when no package installed the player.
    runTool("update-desktop-database", target.applicationsDir);
}

// What only a player that no package installed brings along.
void installOwnFiles(const AssociationTarget& target)
{
    // With a package, neither the MIME definitions nor the icon are written; only a hiding user
    // entry is removed.
    if (packaged(target)) {
        qCInfo(lcShell) << "association: naming the packaged entry" << target.packagedEntry;
        removeUserEntryHidingThePackaged(target);
        return;
    }
    writeMimeDefinitions(target);
    writeIcon(target);
}

}  // namespace

void MessageBoxPrompts::Warn(const QString& text)
{
    // The box starts with no standard buttons and gets one accept-role button, so its caption and
    // button text are exactly these strings.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), text, QMessageBox::NoButton, parent_);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool MessageBoxPrompts::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::NoButton, parent_);
    // Yes is the default and Cancel the escape button, so Enter answers yes, while Esc or closing
    // the box makes clickedButton the cancel button and returns false.
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

AssociationTarget AssociationTarget::ForThisUser()
{
    // Every path lies below the user's writable data and config locations, so nothing system-wide
    // is written.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    AssociationTarget target;
    target.applicationsDir = data + QStringLiteral("/applications");
    target.mimeDir = data + QStringLiteral("/mime");
    target.iconsDir = data + QStringLiteral("/icons");
    target.mimeAppsList =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    target.executable = QCoreApplication::applicationFilePath();
    // Searched once here; every later step decides by this field alone whether a package installed
    // the player.
    target.packagedEntry = FindPackagedDesktopEntry();
    return target;
}

QString FindPackagedDesktopEntry()
{
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The user's own data folder is skipped, so an entry written by an earlier unpackaged run is
    // not taken for a packaged one; QDir equality treats two spellings of the same existing folder
    // as equal.
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        if (QDir(dir) == QDir(userData))
            continue;
        const QString path = dir + QStringLiteral("/applications/") + QLatin1String(kDesktopId);
        // The first folder in the list's order that holds the file wins.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

QList<QByteArray> VideoExtensions()
{
    return {".mpeg", ".mpg", ".mpe", ".mp2v", ".mpv2", ".mpa", ".asf", ".wmv", ".avi"};
}

QList<QByteArray> RealMediaExtensions()
{
    return {".rm", ".ra", ".ram"};
}

QList<QPair<QString, QString>> OwnMimeGlobs()
{
    QList<QPair<QString, QString>> globs;
    // Each mime-type element sets the current type, and each glob element after it is paired with
    // that type; a glob before any mime-type gets an empty type.
    QXmlStreamReader xml{QByteArray(kMimeDefinitions)};
    QString type;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("mime-type"))
            type = xml.attributes().value(QLatin1String("type")).toString();
        else if (xml.name() == QLatin1String("glob"))
            globs.append({xml.attributes().value(QLatin1String("pattern")).toString(), type});
    }
    return globs;
}

QStringList MimeTypesForExtensions(const QList<QByteArray>& extensions)
{
    const QMimeDatabase db;
    const QList<QPair<QString, QString>> ownGlobs = OwnMimeGlobs();
    QStringList types;
    for (const QByteArray& ext : extensions) {
        // Two lookups per extension: the database is asked with a made-up file name, x.avi for
        // .avi, and may give several types. Our globs, '*' plus the extension compared
        // case-insensitively, are used only when the database found none.
        const QString pattern = QStringLiteral("*") + QString::fromLatin1(ext);
        QStringList found;
        for (const QMimeType& type : db.mimeTypesForFileName(QStringLiteral("x") + QString::fromLatin1(ext)))
            found.append(type.name());
        for (const auto& [ownPattern, type] : ownGlobs)
            if (found.isEmpty() && ownPattern.compare(pattern, Qt::CaseInsensitive) == 0)
                found.append(type);
        // Duplicates across extensions are dropped, keeping the first occurrence, so extensions
        // that share a type add it once.
        for (const QString& type : found)
            if (!types.contains(type))
                types.append(type);
    }
    return types;
}

QByteArray DesktopExecValue(const QString& executable)
{
    // The path is turned into local file-name bytes before quoting, and %F lets the desktop pass
    // any number of files; /usr/bin/vindaro gives "/usr/bin/vindaro" %F.
    return quotedExecArgument(QFile::encodeName(executable)) + " %F";
}

void RelateFileTypes(AssociationPrompts& prompts, bool realAvailable, const AssociationTarget& target)
{
    // The warning's answer is ignored; only the two confirmations can end the command, and both
    // come before anything is written.
    prompts.Warn(QString::fromUtf8(kWarning));
    if (!prompts.Confirm(QString::fromUtf8(kFirstQuestion)))
        return;
    if (!prompts.Confirm(QString::fromUtf8(kSecondQuestion)))
        return;
    // Own files are installed before any default, so a failure while writing them leaves
    // mimeapps.list untouched.
    installOwnFiles(target);
    associate(target, MimeTypesForExtensions(VideoExtensions()));
    // Without RealMedia the question is not asked; its defaults are a second, separate write of
    // mimeapps.list and, without a package, of the desktop entry, which keeps the video types
    // through its merge.
    if (realAvailable && prompts.Confirm(QString::fromUtf8(kRealQuestion)))
        associate(target, MimeTypesForExtensions(RealMediaExtensions()));
    // Refreshed once at the end, after every write of the own desktop entry.
    if (!packaged(target))
        runTool("update-desktop-database", target.applicationsDir);
}

}  // namespace vindaro::shell
