/*
 * Lists device nodes, sound-server settings and sockets present on the machine as one string list,
 * then derives engine options from it by prefix and suffix matching. presentMediaDevices builds
 * the list; gpuPresent, hardwareDecoderFor and audioOutputFor only read a list passed in, so one
 * probe can serve all three. Entries are absolute paths except the "pulse:" and "pipewire:" ones
 * built from environment variables.
 */
#include "media/media_devices.h"

#include <QDir>
#include <QFileInfo>

namespace vexaro::media {

namespace {

void addMatching(QStringList& out, const QString& folder, const QStringList& patterns) {
    const QDir dir(folder);
    // QDir::System is needed because device nodes are neither regular files nor folders; Readable
    // drops nodes without read permission, and a missing folder adds nothing.
    for (const QString& name : dir.entryList(patterns, QDir::System | QDir::Files | QDir::Readable))
        out.append(dir.filePath(name));
}

bool anyStartsWith(const QStringList& devices, QLatin1StringView prefix) {
    for (const QString& d : devices)
        if (d.startsWith(prefix))
            return true;
    return false;
}

}  // namespace

QStringList presentMediaDevices() {
    QStringList out;
    addMatching(out, QStringLiteral("/dev/dri"), {QStringLiteral("renderD*")});
    addMatching(out, QStringLiteral("/dev"), {QStringLiteral("nvidia*"), QStringLiteral("dsp*")});
    addMatching(out, QStringLiteral("/dev/snd"), {QStringLiteral("pcmC*p")});
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        out.append(QStringLiteral("pulse:") + qEnvironmentVariable("PULSE_SERVER"));
    if (!qEnvironmentVariableIsEmpty("PIPEWIRE_REMOTE"))
        out.append(QStringLiteral("pipewire:") + qEnvironmentVariable("PIPEWIRE_REMOTE"));
    QStringList sockets = {QStringLiteral("/run/pulse/native")};
    // The runtime-dir sockets are checked only when XDG_RUNTIME_DIR is set; the system-wide
    // PulseAudio socket is checked in every case.
    if (const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR"); !runtime.isEmpty())
        sockets << runtime + QStringLiteral("/pulse/native")
                << runtime + QStringLiteral("/pipewire-0");
    for (const QString& s : sockets)
        if (QFileInfo::exists(s))
            out.append(s);
    return out;
}

bool gpuPresent(const QStringList& devices) {
    return anyStartsWith(devices, QLatin1StringView("/dev/dri/renderD")) ||
           anyStartsWith(devices, QLatin1StringView("/dev/nvidia"));
}

QString hardwareDecoderFor(bool wanted, const QStringList& devices) {
    // E.g. wanted=true with only /dev/snd nodes gives "no", and wanted=false gives "no" even with
    // a render node.
    return wanted && gpuPresent(devices) ? QStringLiteral("auto") : QStringLiteral("no");
}

QString audioOutputFor(const QString& configured, const QStringList& devices) {
    if (!configured.isEmpty())
        return configured;
    // One sound entry is enough to return empty and leave the choice to the engine; "null" comes
    // only after no entry matched, an empty list included.
    for (const QString& d : devices) {
        const bool sound = d.startsWith(QLatin1StringView("/dev/snd/")) ||
                           d.startsWith(QLatin1StringView("/dev/dsp")) ||
                           d.startsWith(QLatin1StringView("pulse:")) ||
                           d.startsWith(QLatin1StringView("pipewire:")) ||
                           d.endsWith(QLatin1StringView("/pulse/native")) ||
                           d.endsWith(QLatin1StringView("/pipewire-0"));
        if (sound)
            return {};
    }
    return QStringLiteral("null");
}

}  // namespace vexaro::media
