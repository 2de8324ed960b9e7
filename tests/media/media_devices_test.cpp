// The quiet engine choices from the devices a machine has: no hardware decoder is probed
// without a GPU device, and no audio output is probed without a sound card or server.

#include "media/media_devices.h"

#include <gtest/gtest.h>

namespace vexaro::media {
namespace {

TEST(MediaDevices, DecoderAndAudioOutputFromTheDevicesPresent) {
    struct Case {
        QStringList devices;
        const char* hwdecWanted;  // with hardware decoding on
        const char* ao;           // with no output configured
    } cases[] = {
        {{}, "no", "null"},
        {{"/dev/dri/renderD128"}, "auto", "null"},
        {{"/dev/nvidia0", "/dev/nvidiactl"}, "auto", "null"},
        {{"/dev/dri/card0"}, "no", "null"},  // a display node alone decodes nothing
        {{"/dev/snd/pcmC0D0p"}, "no", ""},
        {{"/dev/dsp"}, "no", ""},
        {{"/run/user/1000/pulse/native"}, "no", ""},
        {{"/run/user/1000/pipewire-0"}, "no", ""},
        {{"pulse:tcp:127.0.0.1:4713"}, "no", ""},
        {{"/dev/dri/renderD128", "/dev/snd/pcmC0D0p"}, "auto", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.devices.join(' ').toStdString());
        EXPECT_EQ(hardwareDecoderFor(true, c.devices), QLatin1String(c.hwdecWanted));
        EXPECT_EQ(hardwareDecoderFor(false, c.devices), QLatin1String("no"));
        EXPECT_EQ(audioOutputFor({}, c.devices), QLatin1String(c.ao));
        // A configured output is always the one used.
        EXPECT_EQ(audioOutputFor("pulse", c.devices), QLatin1String("pulse"));
    }
}

}  // namespace
}  // namespace vexaro::media
