#include "shell/association.h"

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
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throwWriteError(path, QStringLiteral("its folder cannot be made"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throwWriteError(path, file.errorString());
    file.write(bytes);
    if (!file.commit())
        throwWriteError(path, file.errorString());
}

// One argument of an Exec line, quoted, then escaped as a string value.
QByteArray quotedExecArgument(const QByteArray& argument)
{
    QByteArray quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    QByteArray value;
    for (char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        case '%': value += "%%"; break;
        default: value += c;
        }
    }
    return value;
}

QByteArray joinTypes(const QStringList& types)
{
    QByteArray list;
    for (const QString& t : types)
        list += t.toUtf8() + ';';
    return list;
}

// The desktop entry, keeping the types an earlier run registered.
void writeDesktopEntry(const AssociationTarget& target, const QStringList& types)
{
    const QString path = target.applicationsDir + QLatin1Char('/') + QLatin1String(kDesktopId);
    KeyFileLines entry(readIfPresent(path));
    QStringList all;
    for (const QByteArray& t : SplitList(entry.value(kEntryGroup, "MimeType").value_or(QByteArray())))
        all.append(QString::fromUtf8(t));
    for (const QString& t : types)
        if (!all.contains(t))
            all.append(t);
    entry.setValue(kEntryGroup, "Type", "Application");
    entry.setValue(kEntryGroup, "Name", "Vindaro");
    entry.setValue(kEntryGroup, "GenericName", "Media Player");
    entry.setValue(kEntryGroup, "GenericName[ja]", "メディアプレーヤー");
    entry.setValue(kEntryGroup, "Exec", DesktopExecValue(target.executable));
    entry.setValue(kEntryGroup, "Terminal", "false");
    entry.setValue(kEntryGroup, "Categories", "AudioVideo;Player;Video;");
    entry.setValue(kEntryGroup, "MimeType", joinTypes(all));
    writeFile(path, entry.text());
    qCInfo(lcShell) << "association: desktop entry" << path << "for" << all;
}

// The player first in the defaults and in the added associations of each
// type; whatever other programs stand there stays behind it.
void writeDefaults(const AssociationTarget& target, const QStringList& types)
{
    KeyFileLines list(readIfPresent(target.mimeAppsList));
    for (const QString& type : types) {
        const QByteArray key = type.toUtf8();
        for (const QByteArray& group : {kDefaultsGroup, kAddedGroup})
            list.setValue(group, key, PutFirstInList(list.value(group, key).value_or(QByteArray()), kDesktopId));
    }
    writeFile(target.mimeAppsList, list.text());
    qCInfo(lcShell) << "association: defaults in" << target.mimeAppsList << "for" << types;
}

void associate(const AssociationTarget& target, const QStringList& types)
{
    writeDesktopEntry(target, types);
    writeDefaults(target, types);
}

void refreshDesktopDatabase(const AssociationTarget& target)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-desktop-database"));
    if (tool.isEmpty()) {
        qCInfo(lcShell) << "association: no update-desktop-database here";
        return;
    }
    QProcess process;
    process.start(tool, {target.applicationsDir});
    if (!process.waitForFinished(10000))
        process.kill();
    qCInfo(lcShell) << "association: desktop database refreshed, exit" << process.exitCode();
}

}  // namespace

void MessageBoxPrompts::Warn(const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"), text, QMessageBox::NoButton, parent_);
    box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.exec();
}

bool MessageBoxPrompts::Confirm(const QString& text)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), text, QMessageBox::NoButton, parent_);
    QPushButton* yes = box.addButton(QStringLiteral("はい(&Y)"), QMessageBox::YesRole);
    QPushButton* cancel = box.addButton(QStringLiteral("キャンセル"), QMessageBox::RejectRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

AssociationTarget AssociationTarget::ForThisUser()
{
    AssociationTarget target;
    target.applicationsDir =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    target.mimeAppsList =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    target.executable = QCoreApplication::applicationFilePath();
    return target;
}

QList<QByteArray> VideoExtensions()
{
    return {".mpeg", ".mpg", ".mpe", ".mp2v", ".mpv2", ".mpa", ".asf", ".wmv", ".avi"};
}

QList<QByteArray> RealMediaExtensions()
{
    return {".rm", ".ra", ".ram"};
}

QStringList MimeTypesForExtensions(const QList<QByteArray>& extensions)
{
    const QMimeDatabase db;
    QStringList types;
    for (const QByteArray& ext : extensions) {
        for (const QMimeType& type : db.mimeTypesForFileName(QStringLiteral("x") + QString::fromLatin1(ext))) {
            if (!types.contains(type.name()))
                types.append(type.name());
        }
    }
    return types;
}

QByteArray DesktopExecValue(const QString& executable)
{
    return quotedExecArgument(QFile::encodeName(executable)) + " %f";
}

void RelateFileTypes(AssociationPrompts& prompts, bool realAvailable, const AssociationTarget& target)
{
    prompts.Warn(QString::fromUtf8(kWarning));
    if (!prompts.Confirm(QString::fromUtf8(kFirstQuestion)))
        return;
    if (!prompts.Confirm(QString::fromUtf8(kSecondQuestion)))
        return;
    associate(target, MimeTypesForExtensions(VideoExtensions()));
    if (realAvailable && prompts.Confirm(QString::fromUtf8(kRealQuestion)))
        associate(target, MimeTypesForExtensions(RealMediaExtensions()));
    refreshDesktopDatabase(target);
}

}  // namespace vindaro::shell
