#pragma once
// A real main window on the real engine, with its settings kept in private
// folders, for the transport and status tests.
#include "controls/dstrackbar.h"
#include "controls/tsumami.h"
#include "engine/filtergraph.h"
#include "formaccess.h"
#include "realmedia/realaudio.h"
#include "testmedia.h"
#include "app/vindaro1form.h"

#include <QFile>
#include <QLabel>
#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace vindaro::test {

// Stands in for the RealMedia player component where a test needs no
// RealMedia window: it records the calls made to it and reports the position
// and length it is given.
class RecordingRealAudio : public realmedia::IRealAudio {
public:
    QStringList calls;
    bool canPause = true;
    qint32 position = 0;
    qint32 length = 0;
    void SetSource(const QString&) override {}
    void SetConsole(const QString&) override {}
    void SetVolume(quint16) override {}
    void SetLoop(bool loop) override { calls << QStringLiteral("SetLoop %1").arg(loop); }
    void Play() override { calls << QStringLiteral("Play"); }
    void Stop() override { calls << QStringLiteral("Stop"); }
    void Pause() override { calls << QStringLiteral("Pause"); }
    qint32 GetPosition() override { return position; }
    qint32 GetLength() override { return length; }
    qint32 GetClipWidth() override { return 0; }
    qint32 GetClipHeight() override { return 0; }
    bool CanPause() override { return canPause; }
    void SetPosition(qint32 ms) override { calls << QStringLiteral("SetPosition %1").arg(ms); }
};

class PlayerWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VINDARO_NO_ERROR_DIALOG", "1");
        // Each test starts from no settings: repeat, volume and font saved by
        // one test must not reach the next.
        qputenv("VINDARO_SETTINGS_FILE", QFile::encodeName(scratchDir() + QStringLiteral("/vindaro.ini")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratchDir()));
        qputenv("XDG_DATA_HOME", QFile::encodeName(scratchDir()));
        form = std::make_unique<app::TVindaro1Form>(app::NameList{}, nullptr);
        form->resize(640, 480);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override { form.reset(); }

    engine::TFilterGraph& graph() { return *ui(form).FilterGraph1; }
    controls::TDSTrackBar& seekBar() { return *ui(form).DSTrackBar1; }
    app::PlayerState& state() { return form->state(); }
    app::DvdState& dvdState() { return ui(form).dvd().state(); }
    app::RealMediaState& realState() { return ui(form).real().state(); }

    bool waitForState(engine::GraphState wanted, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return graph().state() == wanted; }, timeoutMs);
    }

    // Opens a clip as the queue timer would and waits until it plays.
    void openPlaying(const QString& clip)
    {
        form->OpenFile(QFile::encodeName(clip));
        ASSERT_TRUE(waitForState(engine::GraphState::gsPlaying)) << "state " << int(graph().state());
    }

    qint64 positionMs() { return graph().currentPositionMs().value_or(-1); }

    // The user turns a knob: press, move `pixelsRight` to the right, release.
    static void dragKnob(controls::TTsumami* knob, int pixelsRight)
    {
        const QPoint start(knob->width() / 2, knob->height() / 2);
        QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, start);
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(knob, start + QPoint(pixelsRight * step / 4, 0));
        QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, start + QPoint(pixelsRight, 0));
    }

    std::unique_ptr<app::TVindaro1Form> form;
};

}  // namespace vindaro::test
