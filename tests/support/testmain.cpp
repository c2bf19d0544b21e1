// GoogleTest entry shared by all test binaries: a QApplication exists for the
// whole run, on the display the test script provides (Xvfb) or, where a test
// binary asks for it, on the offscreen platform.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Settings, history and the recently-used list of a test run live in a
// private folder, never beside the test binary or in the user's home; players
// that the tests start inherit the same.
void isolateUserFiles(const QTemporaryDir& home)
{
    const QByteArray root = QFile::encodeName(home.path());
    if (qEnvironmentVariableIsEmpty("VINDARO_SETTINGS_FILE"))
        qputenv("VINDARO_SETTINGS_FILE", root + "/vindaro.ini");
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    // GStreamer keeps its plug-in registry in the user's cache. Players that
    // the tests start with a home of their own share the run's, named here,
    // instead of building one at every start (seconds on a quiet machine,
    // twenty of them on a loaded one).
    if (qEnvironmentVariableIsEmpty("XDG_CACHE_HOME"))
        qputenv("XDG_CACHE_HOME", QFile::encodeName(QDir::homePath() + QStringLiteral("/.cache")));
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    isolateUserFiles(home);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
