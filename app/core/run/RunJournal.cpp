#include "app/core/run/RunJournal.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <unistd.h>

namespace ombrel::core {

namespace {

constexpr int kVersion = 1;

QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

std::optional<CameraModel> modelNamed(const QString& name) {
    for (const ModelInfo& info : kModels)
        if (name == modelCaption(info.model)) return info.model;
    return std::nullopt;
}

QJsonArray numbers(const std::array<int32_t, 6>& values) {
    QJsonArray array;
    for (const int32_t v : values)
        array.append(v);
    return array;
}

QJsonObject countersJson(const RunCounters& c) {
    return QJsonObject{{"runFilter", c.runFilter},
                       {"darkPending", c.darkPending ? 1 : 0},
                       {"takenCount", numbers(c.takenCount)},
                       {"darksTaken", c.darksTaken},
                       {"exposureInFilter", c.exposureInFilter},
                       {"fileNumber", c.fileNumber},
                       {"cycleNumber", c.cycleNumber},
                       {"startNumber", c.startNumber},
                       {"totalCount", c.totalCount}};
}

// Reads the values of a journal, remembering the first thing wrong with it.
class Checked {
  public:
    QString problem;

    bool ok() const { return problem.isEmpty(); }
    void fail(const QString& why) {
        if (problem.isEmpty()) problem = why;
    }
    QJsonObject object(const QJsonObject& in, const char* key) {
        const QJsonValue v = in.value(QLatin1String(key));
        if (!v.isObject()) fail(QStringLiteral("no %1").arg(QLatin1String(key)));
        return v.toObject();
    }
    QJsonArray array(const QJsonObject& in, const char* key, qsizetype size = -1) {
        const QJsonValue v = in.value(QLatin1String(key));
        if (!v.isArray() || (size >= 0 && v.toArray().size() != size))
            fail(QStringLiteral("no %1").arg(QLatin1String(key)));
        return v.toArray();
    }
    // A whole number in [low, high].
    int32_t number(const QJsonValue& v, const QString& what, int64_t low, int64_t high) {
        const double d = v.toDouble(-1e300);
        if (!v.isDouble() || d != static_cast<double>(static_cast<int64_t>(d)) || d < low ||
            d > high) {
            fail(d < 0 && v.isDouble() ? QStringLiteral("a negative %1").arg(what)
                                       : QStringLiteral("%1 is not a number in range").arg(what));
            return static_cast<int32_t>(low);
        }
        return static_cast<int32_t>(d);
    }
    int32_t number(const QJsonObject& in, const char* key, int64_t low, int64_t high) {
        return number(in.value(QLatin1String(key)), QLatin1String(key), low, high);
    }
    bool flag(const QJsonObject& in, const char* key) {
        const QJsonValue v = in.value(QLatin1String(key));
        if (!v.isBool()) fail(QStringLiteral("no %1").arg(QLatin1String(key)));
        return v.toBool();
    }
    QString text(const QJsonObject& in, const char* key) {
        const QJsonValue v = in.value(QLatin1String(key));
        if (!v.isString()) fail(QStringLiteral("no %1").arg(QLatin1String(key)));
        return v.toString();
    }
    std::array<int32_t, 6> numbers(const QJsonObject& in, const char* key) {
        const QJsonArray a = array(in, key, 6);
        std::array<int32_t, 6> out{};
        for (qsizetype i = 0; i < a.size() && i < 6; ++i)
            out[static_cast<size_t>(i)] =
                number(a[i], QStringLiteral("value in %1").arg(QLatin1String(key)), 0, INT32_MAX);
        return out;
    }
    RunCounters counters(const QJsonObject& c) {
        RunCounters out;
        out.runFilter = static_cast<int16_t>(number(c, "runFilter", 0, 7));
        out.darkPending = number(c, "darkPending", 0, 1) == 1;
        out.takenCount = numbers(c, "takenCount");
        out.darksTaken = number(c, "darksTaken", 0, INT32_MAX);
        out.exposureInFilter = number(c, "exposureInFilter", 0, INT32_MAX);
        out.fileNumber = number(c, "fileNumber", 0, INT32_MAX);
        out.cycleNumber = number(c, "cycleNumber", 0, INT32_MAX);
        out.startNumber = number(c, "startNumber", 0, INT32_MAX);
        out.totalCount = number(c, "totalCount", 0, INT32_MAX);
        return out;
    }
};

// A file name the run may have saved: in the save folder itself (no folder part, no way up), a
// FITS file. (Its prefix may be another than the plan's: the prefix may be changed during a run.)
bool nameInFolder(const QString& file) {
    return !file.isEmpty() && !file.contains(QLatin1Char('/')) &&
           !file.contains(QLatin1Char('\\')) && !file.contains(QLatin1String("..")) &&
           file.endsWith(QLatin1String(".fts"));
}

} // namespace

// --- what the contents say ---

std::array<int32_t, 6> RunJournalContents::savedPerPosition() const {
    std::array<int32_t, 6> saved{};
    for (const RunJournalImage& image : images)
        if (!image.dark && image.position >= 1 && image.position <= 6)
            ++saved[static_cast<size_t>(image.position - 1)];
    return saved;
}

int32_t RunJournalContents::darksSaved() const {
    return static_cast<int32_t>(
        std::count_if(images.begin(), images.end(), [](const auto& i) { return i.dark; }));
}

int32_t RunJournalContents::plannedImages() const {
    const auto& q = plan.quantities;
    int64_t total = std::accumulate(q.begin(), q.end(), int64_t{0});
    // A framing dark begins every block: each filter with images in order, each cycle
    // interlaced.
    if (plan.framingDarks)
        total += plan.interlaced
                     ? *std::max_element(q.begin(), q.end())
                     : std::count_if(q.begin(), q.end(), [](int32_t v) { return v > 0; });
    return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

int32_t RunJournalContents::nextFileNumber() const {
    const RunCounters& c = counters;
    if (plan.interlaced) {
        // A cycle that begins (at the first filter, or with its dark) counts one on.
        const bool newCycle = c.runFilter == 1 || c.darkPending;
        return c.startNumber + c.exposureInFilter + c.cycleNumber - (newCycle ? 0 : 1);
    }
    // In order: a dark keeps the last number, a light frame takes the next of its filter.
    return c.darkPending ? c.fileNumber : c.startNumber + c.exposureInFilter;
}

// --- the file ---

QString RunJournal::besideSettings(const QString& settingsPath) {
    return QFileInfo(settingsPath).absolutePath() + QStringLiteral("/run.json");
}

bool RunJournal::exists() const {
    return QFileInfo::exists(path_);
}

namespace {

QByteArray imageJson(const RunJournalImage& image) {
    return QJsonDocument(QJsonObject{{"file", image.file},
                                     {"position", image.position},
                                     {"dark", image.dark},
                                     {"before", countersJson(image.before)}})
        .toJson(QJsonDocument::Compact);
}

QByteArray planJson(const RunJournalPlan& p) {
    QJsonArray suffixes;
    for (const QString& s : p.suffixes)
        suffixes.append(s);
    return QJsonDocument(QJsonObject{{"quantities", numbers(p.quantities)},
                                     {"suffixes", suffixes},
                                     {"interlaced", p.interlaced},
                                     {"framingDarks", p.framingDarks},
                                     {"repeat", p.repeat},
                                     {"saveProcessed", p.saveProcessed},
                                     {"waitSeconds", p.waitSeconds},
                                     {"waitOnce", p.waitOnce},
                                     {"waitAlways", p.waitAlways},
                                     {"saveFolder", p.saveFolder},
                                     {"filePrefix", p.filePrefix},
                                     {"camera", modelCaption(p.camera)},
                                     {"binning", p.bin2x2 ? 2 : 1},
                                     {"focusMode", p.focusMode},
                                     {"frameWidth", p.frameWidth},
                                     {"frameHeight", p.frameHeight}})
        .toJson(QJsonDocument::Compact);
}

// The journal's text from the texts of its plan and its images, which a run's writes keep from
// one image to the next: only the image just saved and the counters are formed anew.
QByteArray journalJson(const RunJournalContents& contents, const QByteArray& plan,
                       const std::vector<QByteArray>& images) {
    QJsonObject saved;
    saved.insert(QStringLiteral("perPosition"), numbers(contents.savedPerPosition()));
    saved.insert(QStringLiteral("darks"), contents.darksSaved());
    const QJsonObject root{{"version", kVersion},
                           {"counters", countersJson(contents.counters)},
                           {"nextFileNumber", contents.nextFileNumber()},
                           {"saved", saved}};
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    text.chop(1); // the closing brace: the plan and the images follow
    text += ",\"plan\":";
    text += plan;
    text += ",\"images\":[";
    for (size_t i = 0; i < images.size(); ++i) {
        if (i > 0) text += ',';
        text += images[i];
    }
    text += "]}\n";
    return text;
}

} // namespace

QByteArray RunJournal::toJson(const RunJournalContents& contents) {
    std::vector<QByteArray> images;
    for (const RunJournalImage& image : contents.images)
        images.push_back(imageJson(image));
    return journalJson(contents, planJson(contents.plan), images);
}

RunJournal::Reading RunJournal::fromJson(const QByteArray& bytes) {
    QJsonParseError parse{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !document.isObject())
        return {std::nullopt,
                QStringLiteral("not a run journal (%1)")
                    .arg(parse.error != QJsonParseError::NoError ? parse.errorString()
                                                                 : QStringLiteral("no object"))};
    const QJsonObject root = document.object();
    Checked in;
    if (in.number(root, "version", 0, INT32_MAX) != kVersion && in.ok())
        in.fail(QStringLiteral("version %1 is not known").arg(root.value("version").toInt()));
    RunJournalContents out;
    RunJournalPlan& p = out.plan;
    const QJsonObject plan = in.object(root, "plan");
    p.quantities = in.numbers(plan, "quantities");
    const QJsonArray suffixes = in.array(plan, "suffixes", 6);
    for (qsizetype i = 0; i < suffixes.size() && i < 6; ++i) {
        if (!suffixes[i].isString()) in.fail(QStringLiteral("no suffixes"));
        p.suffixes[static_cast<size_t>(i)] = suffixes[i].toString();
    }
    p.interlaced = in.flag(plan, "interlaced");
    p.framingDarks = in.flag(plan, "framingDarks");
    p.repeat = in.flag(plan, "repeat");
    p.saveProcessed = in.flag(plan, "saveProcessed");
    p.waitSeconds = in.text(plan, "waitSeconds");
    p.waitOnce = in.flag(plan, "waitOnce");
    p.waitAlways = in.flag(plan, "waitAlways");
    p.saveFolder = in.text(plan, "saveFolder");
    p.filePrefix = in.text(plan, "filePrefix");
    const QString camera = in.text(plan, "camera");
    if (const auto model = modelNamed(camera))
        p.camera = *model;
    else
        in.fail(QStringLiteral("the camera \"%1\" is not known").arg(camera.left(20)));
    p.bin2x2 = in.number(plan, "binning", 1, 2) == 2;
    p.focusMode = in.flag(plan, "focusMode");
    p.frameWidth = in.number(plan, "frameWidth", 1, 65535);
    p.frameHeight = in.number(plan, "frameHeight", 1, 65535);
    if (in.ok() && (!QDir::isAbsolutePath(p.saveFolder) || !p.saveFolder.endsWith('/') ||
                    p.saveFolder.contains(QLatin1String("/../"))))
        in.fail(QStringLiteral("the save folder \"%1\" is no absolute folder").arg(p.saveFolder));
    if (in.ok() && (p.filePrefix.contains('/') || p.filePrefix.contains(QLatin1String(".."))))
        in.fail(QStringLiteral("the file prefix \"%1\" leaves the save folder").arg(p.filePrefix));
    for (const QString& suffix : p.suffixes)
        if (in.ok() && (suffix.contains('/') || suffix.contains(QLatin1String(".."))))
            in.fail(QStringLiteral("the suffix \"%1\" leaves the save folder").arg(suffix));
    out.counters = in.counters(in.object(root, "counters"));
    const QJsonArray images = in.array(root, "images");
    for (const QJsonValue& value : images) {
        if (!in.ok()) break;
        const QJsonObject o = value.toObject();
        RunJournalImage image;
        image.file = in.text(o, "file");
        image.position = static_cast<int16_t>(in.number(o, "position", 1, 6));
        image.dark = in.flag(o, "dark");
        image.before = in.counters(in.object(o, "before"));
        if (in.ok() && !nameInFolder(image.file))
            in.fail(QStringLiteral("the image \"%1\" is no FITS file in the save folder")
                        .arg(image.file.left(60)));
        out.images.push_back(image);
    }
    // The counts agree with the images listed.
    if (in.ok() && out.counters.totalCount != static_cast<int32_t>(out.images.size()))
        in.fail(QStringLiteral("%1 images counted, %2 listed")
                    .arg(out.counters.totalCount)
                    .arg(out.images.size()));
    if (!in.ok()) return {std::nullopt, QStringLiteral("damaged: ") + in.problem};
    return {out, QString()};
}

RunJournal::Reading RunJournal::read() const {
    QFile file(path_);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    // A journal is a few kilobytes; anything far larger is not one.
    if (file.size() > 16 * 1024 * 1024) return {std::nullopt, QStringLiteral("not a run journal")};
    return fromJson(file.readAll());
}

bool RunJournal::write(const RunJournalContents& contents) {
    error_.clear();
    const auto stop = [this](JournalWriteStep step) { return beforeStep && !beforeStep(step); };
    // The folder is made at the first write; a run's later writes find it there (should it go,
    // the open below fails and says so).
    if (!folderMade_) {
        const QString folder = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(folder)) {
            error_ = QStringLiteral("the folder %1 cannot be made").arg(folder);
            return false;
        }
        folderMade_ = true;
    }
    imageTexts_.resize(contents.images.size());
    std::vector<QByteArray> images;
    images.reserve(contents.images.size());
    for (size_t i = 0; i < contents.images.size(); ++i) {
        auto& [image, text] = imageTexts_[i];
        if (text.isEmpty() || !(image == contents.images[i])) {
            image = contents.images[i];
            text = imageJson(image);
        }
        images.push_back(text);
    }
    if (planText_.isEmpty() || !(plan_ == contents.plan)) {
        plan_ = contents.plan;
        planText_ = planJson(plan_);
    }
    const QByteArray bytes = journalJson(contents, planText_, images);
    const QByteArray temporary = QFile::encodeName(path_ + QStringLiteral(".tmp"));
    if (stop(JournalWriteStep::Write)) return false;
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error_ = errnoText();
        folderMade_ = false;
        return false;
    }
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    bool ok = written == bytes.size();
    // On disk before the name points at it: a crash then leaves the old journal or the new one.
    if (ok && stop(JournalWriteStep::Sync)) {
        ::close(fd);
        return false;
    }
    if (ok) ok = ::fdatasync(fd) == 0;
    if (!ok) error_ = errnoText();
    ok = ::close(fd) == 0 && ok;
    if (ok && stop(JournalWriteStep::Rename)) return false;
    if (ok) ok = ::rename(temporary.constData(), QFile::encodeName(path_).constData()) == 0;
    if (!ok) {
        if (error_.isEmpty()) error_ = errnoText();
        ::unlink(temporary.constData());
    }
    return ok;
}

bool RunJournal::remove() {
    error_.clear();
    if (!exists()) return true;
    if (QFile::remove(path_)) return true;
    error_ = QStringLiteral("%1 cannot be removed").arg(path_);
    return false;
}

} // namespace ombrel::core
