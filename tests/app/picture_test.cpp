// The picture knobs on a real main window: drags change what the picture
// shows, the reset and every open bring values and knobs back, and the knobs
// follow the engine with the roundings they are shown with.
#include "transportfixture.h"
#include "app/knobmapping.h"
#include "controls/tsumami.h"
#include "engine/picturecontrols.h"
#include "engine/videowindow.h"

#include <QToolButton>
#include <cmath>

using namespace vindaro;

namespace {

// Knob positions in, positions shown by SyncKnobs out.
TEST(KnobMapping, ValuesAndTheWayBack)
{
    // Counts the knob positions whose hue does not read back unchanged.
    int hueLower = 0;
    for (int p = 0; p <= 100; ++p) {
        // Brightness, contrast and saturation read back unchanged at every position from 0 to 100.
        EXPECT_EQ(app::knobForBrightness(app::brightnessForKnob(p)), p) << p;
        EXPECT_EQ(app::knobForContrast(app::contrastForKnob(p)), p) << p;
        EXPECT_EQ(app::knobForSaturation(app::saturationForKnob(p)), p) << p;
        const int hue = app::hueForKnob(p);
        EXPECT_GE(hue, -180);
        EXPECT_LE(hue, 180);
        const int back = app::knobForHue(hue);
        // 3.6 * p rounded down (fraction .2 or .4) comes back one lower.
        const int tenths = (36 * p) % 10;
        EXPECT_EQ(back, (tenths == 2 || tenths == 4) ? p - 1 : p) << p;
        hueLower += back != p;
    }
    // 36p mod 10 cycles through 0, 6, 2, 8, 4 as p mod 5 runs 0 to 4, so two positions in every
    // five come back lower: 2, 7, …, 97 and 4, 9, …, 99, which is twenty each and 40 in all.
    EXPECT_EQ(hueLower, 40);
    // Knob 2 gives 72 tenths, fraction .2, so its hue of -173 reads back as knob 1; the open test
    // below meets this same case.
    EXPECT_EQ(app::hueForKnob(2), -173);
    EXPECT_EQ(app::knobForHue(-173), 1);

    // 750 is the brightness the reset restores, shown as the default knob 27; 2500 and 10000 land
    // exactly on 50 and 100.
    struct { int brightness, knob; } brightness[] = {{750, 27}, {2500, 50}, {0, 0}, {10000, 100}};
    for (auto c : brightness)
        EXPECT_EQ(app::knobForBrightness(c.brightness), c.knob) << c.brightness;

    // Any positive rate, however small, shows at least knob 1; only 0.0 shows 0.
    struct { double rate; int knob; } rates[] = {{0.0004, 1}, {1.0, 50}, {4.0, 100}, {0.0, 0}};
    for (auto c : rates)
        EXPECT_EQ(app::knobForRate(c.rate), c.knob) << c.rate;

    // Every volume from 0 up to 5001 shows 0, and anything outside 0 to 10000 gives -1.
    struct { int volume, knob; } volumes[] = {
        {10000, 100}, {0, 0}, {5000, 0}, {1, 0}, {5001, 0}, {9999, 99}, {8750, 50}, {-1, -1}, {10001, -1}};
    for (auto c : volumes)
        EXPECT_EQ(app::knobForVolume(c.volume), c.knob) << c.volume;
    EXPECT_EQ(app::knobForVolume(app::volumeForKnob(99)), 100) << "knob 99 is full volume";
}

class Picture : public test::PlayerWindow {
protected:
    // Mean colour of the picture's top-left corner (the clip's blue field).
    QColor corner()
    {
        // Finds where a 320x240 picture sits inside the grabbed widget, so the black bars around
        // it are never sampled.
        const QImage img = ui(form).VideoWindow->grab().toImage();
        const QRect box = engine::TVideoWindow::letterBox(QSizeF(320, 240), img.rect());
        double r = 0, g = 0, b = 0;
        int n = 0;
        // Samples every second pixel of the box's top-left fifth, starting 4 pixels in; if the box
        // is too small for any sample, n stays 0 and the colour is invalid.
        for (int y = box.top() + 4; y < box.top() + box.height() / 5; y += 2)
            for (int x = box.left() + 4; x < box.left() + box.width() / 5; x += 2, ++n) {
                const QRgb c = img.pixel(x, y);
                r += qRed(c), g += qGreen(c), b += qBlue(c);
            }
        return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
    }
    static int spread(const QColor& c)
    {
        // Largest channel minus smallest, near 0 only for grey.
        return std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()});
    }

    // Brightness defaults to knob 27 (value 750); the other three knobs default to 50.
    void expectDefaultKnobs()
    {
        EXPECT_EQ(ui(form).TsumamiBright1->Position(), 27);
        EXPECT_EQ(ui(form).TsumamiContrast1->Position(), 50);
        EXPECT_EQ(ui(form).TsumamiHue1->Position(), 50);
        EXPECT_EQ(ui(form).TsumamiSaturation1->Position(), 50);
    }
};

TEST_F(Picture, KnobDragsChangeThePlayingPictureAndResetRestoresIt)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::centreBoxClip()));
    expectDefaultKnobs();
    // Takes the reference colour only after frames arrive and the blue field fills the corner.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui(form).VideoWindow->hasVideo() && corner().blue() > 130; }, 5000))
        << corner().name().toStdString();
    const QColor plain = corner();

    dragKnob(ui(form).TsumamiBright1, 23);  // 27 -> 50: brightness 2500
    EXPECT_EQ(graph().pictureControls().brightness(), 2500);
    EXPECT_TRUE(QTest::qWaitFor([&] { return corner().lightness() > plain.lightness() + 20; }, 3000));

    // Moved without its change handler; the reset below must still bring it back to 50.
    ui(form).TsumamiRate1->setPosition(80);
    // The red box fills the picture. Told by its colour, so before the
    // saturation goes: in grey it has the blue field's lightness.
    graph().pictureControls().setDigitalZoom(50);
    EXPECT_TRUE(QTest::qWaitFor([&] { return corner().red() > corner().blue(); }, 3000));

    // A drag of 60 from 50 runs past the end and stops at 0.
    dragKnob(ui(form).TsumamiSaturation1, -60);  // 50 -> 0
    EXPECT_EQ(ui(form).TsumamiSaturation1->Position(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return spread(corner()) < 8; }, 3000)) << "grey";

    // The reset has to undo every change above: knobs, rate 1.0, zoom 0, and the corner back
    // within 6 of its first colour in each channel.
    ui(form).SpeedButton4->click();
    expectDefaultKnobs();
    EXPECT_EQ(ui(form).TsumamiRate1->Position(), 50);
    EXPECT_EQ(graph().rate(), 1.0);
    EXPECT_EQ(graph().settings().zoomPercent, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const QColor c = corner();
        return std::abs(c.red() - plain.red()) < 6 && std::abs(c.green() - plain.green()) < 6
               && std::abs(c.blue() - plain.blue()) < 6;
    }, 3000)) << "the picture as it was";
}

// Each open starts with the default picture, rate 1.0 and the knobs showing them.
TEST_F(Picture, EveryOpenRestoresTheDefaultsAndTheKnobs)
{
    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 3.0)));
    // Knob 2 sends hue -173, which SyncKnobs then shows as 1.
    ui(form).TsumamiHue1->setPosition(2);
    form->TsumamiHue1Change();
    form->SyncKnobs();
    EXPECT_EQ(ui(form).TsumamiHue1->Position(), 1) << "the hue knob does not always survive";
    // Rate and volume go through their handlers, so the reopen has real values to undo.
    ui(form).TsumamiRate1->setPosition(75);
    form->TsumamiRate1Change();
    ui(form).TsumamiVol1->setPosition(60);
    form->TsumamiVol1Change();

    ASSERT_NO_FATAL_FAILURE(openPlaying(test::avClip(160, 120, 3.0)));
    expectDefaultKnobs();
    EXPECT_EQ(graph().pictureControls().hue(), 0);
    EXPECT_EQ(ui(form).TsumamiRate1->Position(), 50);
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), 60) << "the volume knob shows the volume it sent";

    // While RealMedia plays, only the colour knobs follow.
    realState().RealActive = true;
    // With RealActive set, SyncKnobs leaves the rate knob at 70 rather than showing the engine's
    // rate of 1.0 as 50.
    ui(form).TsumamiRate1->setPosition(70);
    form->SyncKnobs();
    EXPECT_EQ(ui(form).TsumamiRate1->Position(), 70);
    realState().RealActive = false;
}

TEST_F(Picture, ResetWithNothingOpenLeavesRateAndVolumeKnobsAlone)
{
    // Knob 90 stores brightness 8100 while nothing plays; the rate and volume knobs are moved
    // without their handlers.
    ui(form).TsumamiBright1->setPosition(90);
    form->TsumamiBright1Change();
    ui(form).TsumamiRate1->setPosition(80);
    ui(form).TsumamiVol1->setPosition(30);
    EXPECT_EQ(graph().pictureControls().brightness(), 8100) << "stored while nothing is open";
    // With nothing open, the reset restores only the picture knobs; rate and volume keep 80 and
    // 30.
    ui(form).ActionReset1->trigger();
    expectDefaultKnobs();
    EXPECT_EQ(graph().pictureControls().brightness(), 750);
    EXPECT_EQ(ui(form).TsumamiRate1->Position(), 80);
    EXPECT_EQ(ui(form).TsumamiVol1->Position(), 30);
}

}  // namespace
