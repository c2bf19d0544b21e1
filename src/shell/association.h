#pragma once
// Making the player the desktop's default for its media types: defaults in
// $XDG_CONFIG_HOME/mimeapps.list that name our desktop entry. When a package
// installed the player, its desktop entry is the one named; a player that no
// package installed writes an entry of its own to $XDG_DATA_HOME/applications,
// with its icon and our MIME definitions beside it. Written on request, never
// removed; the entries of other programs are kept.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class QWidget;

namespace vindaro::shell {

inline constexpr const char* kDesktopId = "vindaro.desktop";

// The questions the command asks.
class AssociationPrompts {
public:
    virtual ~AssociationPrompts() = default;
    // A warning with one OK button; the answer does not matter.
    virtual void Warn(const QString& text) = 0;
    // A confirmation; true only for Yes.
    virtual bool Confirm(const QString& text) = 0;
};

// The prompts as message boxes over `parent`: the warning captioned "警告"
// with one "OK", the confirmations captioned "確認" with "はい(&Y)" and "キャンセル".
class MessageBoxPrompts : public AssociationPrompts {
public:
    explicit MessageBoxPrompts(QWidget* parent) : parent_(parent) {}
    void Warn(const QString& text) override;
    bool Confirm(const QString& text) override;

private:
    QWidget* parent_;
};

// Where the association is written.
struct AssociationTarget {
    QString applicationsDir;   // the desktop entry goes here
    QString mimeAppsList;      // the defaults go here
    QString mimeDir;           // our MIME definitions go to packages/ here
    QString iconsDir;          // the icon goes to hicolor/scalable/apps/ here
    QString executable;        // the program the entry starts
    // The packaged desktop entry of our id in a system folder, empty when
    // none is installed. When it is there, only the defaults are written.
    QString packagedEntry;
    // $XDG_DATA_HOME/{applications,mime,icons}, $XDG_CONFIG_HOME/mimeapps.list,
    // this program and the packaged entry found in $XDG_DATA_DIRS.
    static AssociationTarget ForThisUser();
};

// vindaro.desktop in the applications folder of one of $XDG_DATA_DIRS (not
// $XDG_DATA_HOME), or empty.
QString FindPackagedDesktopEntry();

// The extensions handled, in the order their defaults are written.
QList<QByteArray> VideoExtensions();      // .mpeg .mpg .mpe .mp2v .mpv2 .mpa .asf .wmv .avi
QList<QByteArray> RealMediaExtensions();  // .rm .ra .ram

// The MIME types the desktop's database gives names with these extensions,
// each once, in the order of the extensions; an extension the database does
// not know takes the type our own MIME definitions give it (before they are
// installed), and adds nothing when they give none either.
QStringList MimeTypesForExtensions(const QList<QByteArray>& extensions);

// The file-name patterns of our own MIME definitions with their types.
QList<QPair<QString, QString>> OwnMimeGlobs();

// The desktop entry's Exec value that starts `executable` with the file names.
QByteArray DesktopExecValue(const QString& executable);

// The whole command: a warning, two confirmations (anything but Yes ends it
// with nothing written), the defaults for the video types (with, when no
// package installed the player, its own desktop entry, icon and MIME
// definitions), then, when RealMedia can play, a question whether its types
// are taken too; finally the databases the desktop reads are refreshed where
// their tools exist. A failed write throws std::runtime_error; what was
// written before stays.
void RelateFileTypes(AssociationPrompts& prompts, bool realAvailable,
                     const AssociationTarget& target);

}  // namespace vindaro::shell
