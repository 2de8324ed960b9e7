#pragma once

// What the machine offers the engine's outputs, and the quiet choices that follow from it.
// Probing a hardware decoder or an audio output the machine lacks plays the same in the end
// (software decoding, no sound), but the libraries behind them print their failures to the
// console on every stream start.

#include <QString>
#include <QStringList>

namespace vexaro::media {

// GPU render nodes (/dev/dri/renderD*), NVIDIA devices (/dev/nvidia*), sound cards' playback
// nodes (/dev/snd/pcmC*p, /dev/dsp*) and the session's sound-server sockets (PulseAudio,
// PipeWire; a PULSE_SERVER or PIPEWIRE_REMOTE setting counts as one).
QStringList presentMediaDevices();

// Whether `devices` holds a GPU render node or an NVIDIA device.
bool gpuPresent(const QStringList& devices);

// The engine's "hwdec": "auto" when hardware decoding is wanted and a GPU device is present,
// else "no".
QString hardwareDecoderFor(bool wanted, const QStringList& devices);

// The engine's "ao": the configured one when set; else "null" when there is neither a sound
// card nor a sound server (the engine would find no output and play without sound), else empty
// (the engine picks).
QString audioOutputFor(const QString& configured, const QStringList& devices);

}  // namespace vexaro::media
