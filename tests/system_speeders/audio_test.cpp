// The Audio sentinel over a fake mixer and over this machine's: balance
// kept through the slider, mono lines, the speaker icon as mute switch,
// change events, the designer page, and the state without a sound card.
#include "fake_engine.h"
#include "fake_mixer.h"
#include "sorv_audio_kind.h"

#include <QComboBox>
#include <QSlider>

#include <gtest/gtest.h>

namespace sorvane::test {
namespace {

// Runs the audio sentinel against a mixer held in memory, so sound levels can be set and checked
// without a sound card. The fixture hands the fake mixer to the sentinel, which owns it from then
// on, and keeps a raw pointer that is good only while the sentinel lives. Levels travel both ways:
// RefreshVolume turns a line's 16-bit levels into a slider position from 0 to 100, and moving the
// slider writes levels back to the line. The last test uses no fixture, because it needs the
// sentinel to look for a mixer itself.
struct AudioTest : ::testing::Test {
    FakeEngine engine;
    FakeMixer* mixer = nullptr;
    std::unique_ptr<_audiosentinel> sentinel;

    void SetUp() override
    {
        // The raw pointer has to be taken before the move, which leaves device empty.
        auto device = TwoDestinationMixer();
        mixer = device.get();
        sentinel = std::make_unique<_audiosentinel>(nullptr, std::move(device));
    }
    _saudio* Slider(int index) { return qobject_cast<_saudio*>(sentinel->KERNEL_GetSpeeder(index)); }
};

TEST_F(AudioTest, FirstRunPlugsMainAndWaveSlidersThatKeepTheBalance)
{
    // Left is half of 65535, so the slider reads 50, and right is half of left, so the ratio is
    // 0.5.
    mixer->Line(0, 0) = {32768, 16384, false};
    sentinel->PlugSpeeders();
    ASSERT_EQ(sentinel->SpeederCount(), 2);
    EXPECT_EQ(Slider(0)->Name, QStringLiteral("audio"));
    EXPECT_EQ(Slider(1)->Name, QStringLiteral("wav"));
    EXPECT_EQ(Slider(1)->AudioControl, 1);
    _saudio* main = Slider(0);
    ASSERT_EQ(main->RefreshVolume(), _OK);
    EXPECT_EQ(main->Slider()->value(), 50);
    EXPECT_DOUBLE_EQ(main->RightRatio(), 0.5);

    main->Slider()->setValue(100);  // the user moves it
    EXPECT_EQ(mixer->Line(0, 0).left, 65535);
    EXPECT_EQ(mixer->Line(0, 0).right, 32768);  // 32767.5, halves to even
}

TEST_F(AudioTest, MonoLineReadsRightAsLeft)
{
    auto* mic = new _saudio(sentinel.get());
    mic->AudioControl = 3;
    ASSERT_EQ(sentinel->AddSpeeder(mic), _OK);
    mixer->Line(0, 3) = {13107, 999, false};
    ASSERT_EQ(mic->RefreshVolume(), _OK);
    EXPECT_EQ(mic->Left(), 13107);
    EXPECT_EQ(mic->Right(), 13107);
    EXPECT_EQ(mic->Slider()->value(), 20);
}

TEST_F(AudioTest, IconClickMutesAndAChangeEventReReadsTheLine)
{
    sentinel->PlugSpeeders();
    _saudio* main = Slider(0);
    main->Ignite();
    EXPECT_EQ(main->KERNEL_OnHitAudio(main->IconControl(), {}, HIT_CLICK), _CANCEL);
    EXPECT_TRUE(main->Muted());
    EXPECT_EQ(main->IconMuseum, 35);
    EXPECT_TRUE(mixer->Line(0, 0).muted);
    EXPECT_EQ(main->KERNEL_OnHitAudio(main->NickLabel(), {}, HIT_CLICK), 0);

    // Someone else unmutes and turns the line up: only that line is re-read.
    mixer->Line(0, 0) = {65535, 65535, false};
    // The second line is changed too but gets no event. A handler that re-read every line would
    // move its slider to 100, while the check below expects 0.
    mixer->Line(0, 1) = {65535, 65535, false};
    mixer->Change(0, 0);
    EXPECT_FALSE(main->Muted());
    EXPECT_EQ(main->IconMuseum, 6);
    EXPECT_EQ(main->Slider()->value(), 100);
    EXPECT_EQ(Slider(1)->Slider()->value(), 0);
}

TEST_F(AudioTest, FailedWriteIsReportedAndTheSliderStaysUsable)
{
    sentinel->PlugSpeeders();
    mixer->failWrites = true;
    // The fake refuses the write before storing anything.
    EXPECT_EQ(Slider(0)->UpdateVolume(), _ERROR);
    EXPECT_EQ(sentinel->Mixer().ErrorText(), QStringLiteral("Volume SetControlError in Mixer"));
    mixer->failWrites = false;
    Slider(0)->Slider()->setValue(30);
    EXPECT_EQ(mixer->Line(0, 0).left, 19660);  // 19660.5, halves to even
}

TEST_F(AudioTest, PageListsControlsWithNamesAndAddsASlider)
{
    QWidget page;
    page.resize(300, 200);
    ASSERT_TRUE(sentinel->OnCreateDesigner(&page, nullptr, nullptr));
    ASSERT_NE(sentinel->ControlCOMBO(), nullptr);
    EXPECT_EQ(sentinel->ControlCOMBO()->count(), 2);
    // "Beep" has neither volume nor mute: not offered.
    ASSERT_EQ(sentinel->VolumeCOMBO()->count(), 3);
    EXPECT_EQ(sentinel->VolumeCOMBO()->itemText(2), QStringLiteral("Mic Boost"));
    EXPECT_EQ(sentinel->VolumeCOMBO()->itemData(2).toInt(), 3);

    sentinel->VolumeCOMBO()->setCurrentIndex(2);
    _speeder* added = nullptr;
    ASSERT_EQ(sentinel->OnDesignerAddSpeeder(added), _OK);
    auto* slider = qobject_cast<_saudio*>(added);
    ASSERT_NE(slider, nullptr);
    EXPECT_EQ(slider->Name, QStringLiteral("Mic Boost"));
    EXPECT_EQ(slider->AudioControl, 3);

    // Choosing another destination refills the line list, and the old position 2 falls back to 0.
    sentinel->ControlCOMBO()->setCurrentIndex(1);  // capture
    EXPECT_EQ(sentinel->VolumeCOMBO()->count(), 1);
    EXPECT_EQ(sentinel->VolumeCOMBO()->currentIndex(), 0);
}

TEST(AudioWithoutCard, NoMixerMeansNoSpeedersAndNoPage)
{
    FakeEngine engine;
    // This machine's own mixer when it has a sound card; otherwise the no-card state.
    _audiosentinel sentinel(nullptr);
    if (sentinel.Mixer().Active())
        GTEST_SKIP() << "this machine has a sound card";
    EXPECT_FALSE(sentinel.Mixer().ErrorText().isEmpty());
    sentinel.PlugSpeeders();
    EXPECT_EQ(sentinel.SpeederCount(), 0);
    QWidget page;
    EXPECT_FALSE(sentinel.OnCreateDesigner(&page, nullptr, nullptr));
    _speeder* added = nullptr;
    EXPECT_EQ(sentinel.OnDesignerAddSpeeder(added), _ERROR);
    EXPECT_EQ(added, nullptr);
    EXPECT_TRUE(sentinel.Mixer().GetDestinationNames().isEmpty());
}

} // namespace
} // namespace sorvane::test
