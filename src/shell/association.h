#pragma once
// Making the player the desktop's default for its media types: a desktop
// entry of our own in $XDG_DATA_HOME/applications and defaults in
// $XDG_CONFIG_HOME/mimeapps.list. Written on request, never removed; the
// entries of other programs are kept.
#include <QByteArray>
#include <QList>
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
    QString executable;        // the program the entry starts
    // $XDG_DATA_HOME/applications, $XDG_CONFIG_HOME/mimeapps.list and this program.
    static AssociationTarget ForThisUser();
};

// The extensions handled, in the order their defaults are written.
QList<QByteArray> VideoExtensions();      // .mpeg .mpg .mpe .mp2v .mpv2 .mpa .asf .wmv .avi
QList<QByteArray> RealMediaExtensions();  // .rm .ra .ram

// The MIME types the desktop's database gives names with these extensions,
// each once, in the order of the extensions. An extension the database does
// not know adds nothing.
QStringList MimeTypesForExtensions(const QList<QByteArray>& extensions);

// The desktop entry's Exec value that starts `executable` with one file name.
QByteArray DesktopExecValue(const QString& executable);

// The whole command: a warning, two confirmations (anything but Yes ends it
// with nothing written), the desktop entry and the defaults for the video
// types, then, when RealMedia can play, a question whether its types are
// taken too; finally the desktop database is refreshed where its tool exists.
// A failed write throws std::runtime_error; what was written before stays.
void RelateFileTypes(AssociationPrompts& prompts, bool realAvailable,
                     const AssociationTarget& target);

}  // namespace vindaro::shell
