/*
 * Keeps a JSON record of a run's plan, counters and saved images, and forms and reads the header
 * cards that tie an image to its run. write() puts the text into a temporary file, which is synced
 * and then renamed over the journal; with JournalFlush::Aside those last two steps happen on a
 * flusher thread. read(), remove() and removeStrayTemporaries() wait for that thread before they
 * touch files. A failure there comes to light in the next write(), through lateProblem().
 * fromJson() checks what it reads and gives back either complete contents or a reason.
 */
#include "app/core/run/RunJournal.hpp"

#include "app/core/files/ImageFiles.hpp"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>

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

// To be called straight after the failing call, as any other call may change errno.
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The way back from modelCaption(): the journal stores the caption, so a changed caption makes
// older journals name an unknown camera.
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

// darkPending is stored as 0 or 1, and Checked::counters() reads it back as a number, not as a
// JSON boolean. The keys have to stay the same in both.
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
    // Empty while all is well. After a failure the readers still return some value, so a caller
    // can read a whole series and ask ok() once at the end.
    QString problem;

    bool ok() const { return problem.isEmpty(); }
    void fail(const QString& why) {
        // What fails later is often a result of the first failure, so the first reason stands.
        if (problem.isEmpty()) problem = why;
    }
    QJsonObject object(const QJsonObject& in, const char* key) {
        const QJsonValue v = in.value(QLatin1String(key));
        if (!v.isObject()) fail(QStringLiteral("no %1").arg(QLatin1String(key)));
        return v.toObject();
    }
    QJsonArray array(const QJsonObject& in, const char* key, qsizetype size = -1) {
        const QJsonValue v = in.value(QLatin1String(key));
        // A size of -1 accepts any length.
        if (!v.isArray() || (size >= 0 && v.toArray().size() != size))
            fail(QStringLiteral("no %1").arg(QLatin1String(key)));
        return v.toArray();
    }
    // A whole number in [low, high].
    int32_t number(const QJsonValue& v, const QString& what, int64_t low, int64_t high) {
        const double d = v.toDouble(-1e300);
        // JSON numbers arrive as doubles. A fraction changes on its way through the integer and is
        // refused: 2.5 becomes 2, while 2.0 stays equal and passes.
        if (!v.isDouble() || d != static_cast<double>(static_cast<int64_t>(d)) || d < low ||
            d > high) {
            fail(d < 0 && v.isDouble() ? QStringLiteral("a negative %1").arg(what)
                                       : QStringLiteral("%1 is not a number in range").arg(what));
            // The low end stands in for a bad value, so that code running on after the failure
            // still holds a number in range.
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
        // array() returns a list of the wrong length as it is, after noting the failure; the bound
        // of 6 keeps the loop inside `out`.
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
    // "M31-001.fts" passes; "sub/a.fts", "../a.fts" and "a.fit" do not. Two dots in a row are
    // refused anywhere in the name, and the ending is compared with its case.
    return !file.isEmpty() && !file.contains(QLatin1Char('/')) &&
           !file.contains(QLatin1Char('\\')) && !file.contains(QLatin1String("..")) &&
           file.endsWith(QLatin1String(".fts"));
}

bool isRunId(const QString& text) {
    // The form newRunId() gives: sixteen lowercase hexadecimal digits.
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{16}$"));
    return form.match(text).hasMatch();
}

// The counters as the run stamp writes them: numbers parted by blanks.
constexpr int kStampNumbers = 14;

// This order is the format of the stamp: readRunStamp() takes the numbers back by their place. A
// counter added here needs the same change there and in kStampNumbers, and images stamped before
// would no longer be recognized, since the count has to match exactly.
std::array<int64_t, kStampNumbers> stampNumbers(const RunCounters& c) {
    return {c.runFilter,     c.darkPending ? 1 : 0, c.takenCount[0], c.takenCount[1],
            c.takenCount[2], c.takenCount[3],       c.takenCount[4], c.takenCount[5],
            c.darksTaken,    c.exposureInFilter,    c.fileNumber,    c.cycleNumber,
            c.startNumber,   c.totalCount};
}

} // namespace

// --- the run stamp ---

QString newRunId() {
    // Padded with zeros to 16 digits, so that a small random number still passes isRunId().
    return QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

QString runStampCards(const RunStamp& stamp) {
    QStringList numbers;
    for (const int64_t n : stampNumbers(stamp.after))
        numbers << QString::number(n);
    QString state = numbers.join(QLatin1Char(' '));
    // A string value holds at most 68 characters: the rest goes on a second card.
    QString more;
    if (state.size() > 68) {
        // Searching back from index 68 also finds a blank right after 68 characters, so the first
        // card can be filled completely. The cut falls between two numbers, and the blank itself
        // goes on neither card; readRunStamp() puts one back when it joins them.
        const qsizetype cut = state.lastIndexOf(QLatin1Char(' '), 68);
        more = state.mid(cut + 1);
        state.truncate(cut);
    }
    QString cards =
        fitsCard(QStringLiteral("RUNID"), stamp.runId,
                 QStringLiteral(" / Run this image belongs to")) +
        fitsCard(
            QStringLiteral("RUNIMAGE"),
            QStringLiteral("%1 %2 %3").arg(stamp.image).arg(stamp.position).arg(stamp.dark ? 1 : 0),
            QStringLiteral(" / Place in run, filter position, dark")) +
        fitsCard(QStringLiteral("RUNSTATE"), state,
                 QStringLiteral(" / Run's counters after this image"));
    if (!more.isEmpty())
        cards += fitsCard(QStringLiteral("RUNSTAT2"), more,
                          QStringLiteral(" / Run's counters, continued"));
    return cards;
}

std::optional<RunStamp> readRunStamp(const std::map<QString, QString>& cards) {
    // A missing card gives an empty string, which then fails the check of the identity or of the
    // number count.
    const auto card = [&](const char* keyword) {
        const auto found = cards.find(QLatin1String(keyword));
        return found == cards.end() ? QString() : found->second;
    };
    RunStamp stamp;
    stamp.runId = card("RUNID");
    if (!isRunId(stamp.runId)) return std::nullopt;
    const auto numbers = [](const QString& text, qsizetype count) -> std::optional<QList<int64_t>> {
        // Extra blanks do no harm, but the count of numbers has to be exact.
        const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != count) return std::nullopt;
        QList<int64_t> out;
        for (const QString& part : parts) {
            bool ok = false;
            const qlonglong n = part.toLongLong(&ok);
            // Within this range the narrowing to int32_t further down loses nothing.
            if (!ok || n < 0 || n > INT32_MAX) return std::nullopt;
            out << n;
        }
        return out;
    };
    const auto image = numbers(card("RUNIMAGE"), 3);
    QString state = card("RUNSTATE");
    // The second card exists only when the state was too long for one, so its absence is no error.
    if (const QString more = card("RUNSTAT2"); !more.isEmpty()) state += QLatin1Char(' ') + more;
    const auto after = numbers(state, kStampNumbers);
    if (!image || !after) return std::nullopt;
    const auto& i = *image;
    const auto& a = *after;
    // Only what numbers() has not settled is checked here: the image counts from 1, the position
    // runs from 1 to 6, both flags are 0 or 1 and runFilter is at most 7.
    if (i[0] < 1 || i[1] < 1 || i[1] > 6 || i[2] > 1 || a[0] > 7 || a[1] > 1) return std::nullopt;
    stamp.image = static_cast<int32_t>(i[0]);
    stamp.position = static_cast<int16_t>(i[1]);
    stamp.dark = i[2] == 1;
    RunCounters& c = stamp.after;
    c.runFilter = static_cast<int16_t>(a[0]);
    c.darkPending = a[1] == 1;
    // Places 2 to 7 hold the six filters' counts, in the order stampNumbers() wrote them.
    for (size_t n = 0; n < 6; ++n)
        c.takenCount[n] = static_cast<int32_t>(a[2 + static_cast<qsizetype>(n)]);
    c.darksTaken = static_cast<int32_t>(a[8]);
    c.exposureInFilter = static_cast<int32_t>(a[9]);
    c.fileNumber = static_cast<int32_t>(a[10]);
    c.cycleNumber = static_cast<int32_t>(a[11]);
    c.startNumber = static_cast<int32_t>(a[12]);
    c.totalCount = static_cast<int32_t>(a[13]);
    return stamp;
}

// --- what the contents say ---

std::array<int32_t, 6> RunJournalContents::savedPerPosition() const {
    std::array<int32_t, 6> saved{};
    // Darks are left out, and a position outside 1 to 6 is passed over, since position - 1 is the
    // index.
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
    // Summed in 64 bits, as six large quantities may exceed int32_t; the result is capped at the
    // end. With quantities 3, 0, 2, 0, 0, 0 and framing darks the total is 5 + 2 = 7 in order (two
    // filters have images) and 5 + 3 = 8 interlaced (three cycles). plan.repeat does not enter.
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
        // With startNumber 10, exposureInFilter 0 and cycleNumber 2, the image that begins a cycle
        // gets 12, and one within the cycle gets 11.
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

// The keys have to match those fromJson() reads from each entry of "images".
QByteArray imageJson(const RunJournalImage& image) {
    return QJsonDocument(QJsonObject{{"file", image.file},
                                     {"position", image.position},
                                     {"dark", image.dark},
                                     {"before", countersJson(image.before)}})
        .toJson(QJsonDocument::Compact);
}

// fromJson() insists on every key written here except runId, so a key renamed or dropped on one
// side makes the journal unreadable. The binning is stored as 1 or 2, though the plan holds it as
// a flag.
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
                                     {"frameHeight", p.frameHeight},
                                     {"runId", p.runId}})
        .toJson(QJsonDocument::Compact);
}

// The journal's text from the texts of its plan and its images, which a run's writes keep from
// one image to the next: only the image just saved and the counters are formed anew.
QByteArray journalJson(const RunJournalContents& contents, const QByteArray& plan,
                       const std::vector<QByteArray>& images) {
    // "saved" and "nextFileNumber" are worked out from the contents and only written: fromJson()
    // does not read them back.
    QJsonObject saved;
    saved.insert(QStringLiteral("perPosition"), numbers(contents.savedPerPosition()));
    saved.insert(QStringLiteral("darks"), contents.darksSaved());
    const QJsonObject root{{"version", kVersion},
                           {"counters", countersJson(contents.counters)},
                           {"nextFileNumber", contents.nextFileNumber()},
                           {"saved", saved}};
    // The compact form ends exactly at the closing brace. The indented form ends in a line break,
    // so removing one character would no longer open the object.
    QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Compact);
    text.chop(1); // the closing brace: the plan and the images follow
    text += ",\"plan\":";
    text += plan;
    text += ",\"images\":[";
    // The comma goes before each image but the first, so no images at all still give a valid empty
    // list.
    for (size_t i = 0; i < images.size(); ++i) {
        if (i > 0) text += ',';
        text += images[i];
    }
    text += "]}\n";
    return text;
}

} // namespace

QByteArray RunJournal::toJson(const RunJournalContents& contents) {
    // Forms every text anew, while write() keeps its texts between calls; both go through
    // journalJson(), so the format is the same.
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
    // Checked before the rest, because fail() keeps the first reason: a journal of another version
    // is reported as such and not by whichever key it lacks.
    if (in.number(root, "version", 0, INT32_MAX) != kVersion && in.ok())
        in.fail(QStringLiteral("version %1 is not known").arg(root.value("version").toInt()));
    RunJournalContents out;
    RunJournalPlan& p = out.plan;
    const QJsonObject plan = in.object(root, "plan");
    p.quantities = in.numbers(plan, "quantities");
    const QJsonArray suffixes = in.array(plan, "suffixes", 6);
    // The length was checked above, but a wrong one only notes a failure, so the loop guards the
    // array by itself.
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
    // An unknown camera leaves p.camera at its default, which does not matter: the failure noted
    // here discards the contents at the end. The name is cut to 20 characters to keep the message
    // short.
    if (const auto model = modelNamed(camera))
        p.camera = *model;
    else
        in.fail(QStringLiteral("the camera \"%1\" is not known").arg(camera.left(20)));
    p.bin2x2 = in.number(plan, "binning", 1, 2) == 2;
    p.focusMode = in.flag(plan, "focusMode");
    p.frameWidth = in.number(plan, "frameWidth", 1, 65535);
    p.frameHeight = in.number(plan, "frameHeight", 1, 65535);
    // Journals written before runs had an identity have none: their images are never adopted.
    if (plan.contains(QLatin1String("runId"))) p.runId = in.text(plan, "runId");
    // An empty identity is let through, as for a journal without one.
    if (in.ok() && !p.runId.isEmpty() && !isRunId(p.runId))
        in.fail(QStringLiteral("the run's identity \"%1\" is not one").arg(p.runId.left(20)));
    // The folder has to end in a slash, so looking for "/../" finds a step up at the end as well:
    // "/a/../" is caught by it, and "/a/.." already fails for its missing slash.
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
        // One bad entry is enough to refuse the journal, so the rest of the list is not read.
        if (!in.ok()) break;
        // An entry that is no object becomes an empty one and then fails for its missing file
        // name.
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
    // One failure anywhere discards everything, so a caller does not get half-filled contents.
    if (!in.ok()) return {std::nullopt, QStringLiteral("damaged: ") + in.problem};
    return {out, QString()};
}

RunJournal::RunJournal(const QString& path, JournalFlush flush) : path_(path), flushWhere_(flush) {
    // Only this mode has a thread. In the other pending_ stays empty, so flush() returns at once
    // and the destructor has nothing to join.
    if (flushWhere_ == JournalFlush::Aside) flusher_ = std::thread([this] { flushLoop(); });
}

RunJournal::~RunJournal() {
    if (!flusher_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        // Stopping does not drop work: flushLoop() ends only once pending_ is empty, so the last
        // journal handed over is still flushed before the join returns.
        stopping_ = true;
    }
    wake_.notify_one();
    flusher_.join();
}

RunJournal::Reading RunJournal::read() {
    // A journal still waiting for its rename would otherwise be missed, and the older one read in
    // its place.
    flush();
    QFile file(path_);
    // No file is no error: the result holds neither contents nor a problem, which tells this case
    // from a damaged journal.
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly))
        return {std::nullopt, QStringLiteral("cannot be read (%1)").arg(file.errorString())};
    // A journal is a few kilobytes; anything far larger is not one.
    if (file.size() > 16 * 1024 * 1024) return {std::nullopt, QStringLiteral("not a run journal")};
    return fromJson(file.readAll());
}

bool RunJournal::write(const RunJournalContents& contents) {
    // Begins with what went wrong on the flusher thread since the last write; a problem of this
    // write is added behind it.
    error_ = lateProblem();
    if (!error_.isEmpty()) error_ += QStringLiteral("; ");
    const auto failed = [this](const QString& why) {
        error_ += why;
        return false;
    };
    // The hook is optional. When it returns false the write breaks off before that step and leaves
    // the files as they are then, temporary file included.
    const auto stop = [this](JournalWriteStep step) { return beforeStep && !beforeStep(step); };
    // The folder is made at the first write; a run's later writes find it there (should it go,
    // the open below fails and says so).
    if (!folderMade_) {
        const QString folder = QFileInfo(path_).absolutePath();
        if (!QDir().mkpath(folder))
            return failed(QStringLiteral("the folder %1 cannot be made").arg(folder));
        folderMade_ = true;
    }
    // The texts are kept by place in the list. One is formed anew only when its image differs from
    // the last write's or the slot is new and its text empty; a shorter list drops the surplus.
    imageTexts_.resize(contents.images.size());
    std::vector<QByteArray> images;
    images.reserve(contents.images.size());
    for (size_t i = 0; i < contents.images.size(); ++i) {
        auto& [image, text] = imageTexts_[i];
        if (text.isEmpty() || !(image == contents.images[i])) {
            image = contents.images[i];
            text = imageJson(image);
        }
        // QByteArray shares its data, so this copies no text.
        images.push_back(text);
    }
    // The plan's text is kept in the same way and formed again only when the plan changes.
    if (planText_.isEmpty() || !(plan_ == contents.plan)) {
        plan_ = contents.plan;
        planText_ = planJson(plan_);
    }
    const QByteArray bytes = journalJson(contents, planText_, images);
    // Each write has a temporary file of its own (the one before may still wait for its
    // flush), named after the journal, this process and the write.
    const QByteArray temporary = QFile::encodeName(
        QStringLiteral("%1.%2-%3.tmp").arg(path_).arg(::getpid()).arg(written_++));
    if (stop(JournalWriteStep::Write)) return false;
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        // The folder may be what is missing, so the next write tries to make it again.
        folderMade_ = false;
        return failed(errnoText());
    }
    qsizetype written = 0;
    int reason = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        // An interrupted write is repeated, and a partial one goes on from where it stopped.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            reason = n < 0 ? errno : ENOSPC;
            break;
        }
        written += n;
    }
    if (written != bytes.size()) {
        ::close(fd);
        ::unlink(temporary.constData());
        // close() and unlink() may have changed errno, so the reason of the failed write is put
        // back for errnoText().
        errno = reason;
        return failed(errnoText());
    }
    // On disk before the name points at it: a crash then leaves the old journal or the new one.
    if (stop(JournalWriteStep::Sync)) {
        ::close(fd);
        return false;
    }
    // From here on the descriptor and the temporary file belong to whoever takes this entry:
    // flushAndRename() closes the one and renames or removes the other, and flushLoop() does away
    // with both for an entry it skips.
    const Pending pending{fd, temporary};
    if (flushWhere_ == JournalFlush::OnWritingThread) {
        QString problem;
        return flushAndRename(pending, problem) || failed(problem);
    }
    {
        const std::lock_guard lock(mutex_);
        pending_.push_back(pending);
    }
    wake_.notify_one();
    // False here means that an earlier flush failed. This journal has been handed over all the
    // same, and its own outcome shows only later.
    return error_.isEmpty();
}

bool RunJournal::flushAndRename(const Pending& pending, QString& problem) {
    const auto stop = [this](JournalWriteStep step) { return beforeStep && !beforeStep(step); };
    // fdatasync() also puts the file's size on disk, which is needed to read the data back; times
    // may wait.
    bool ok = ::fdatasync(pending.fd) == 0;
    if (!ok) problem = errnoText();
    // Closed in every case, also after a failed sync, whose reason then stays. An error from
    // close() counts as a failure too, and the rename is not done.
    if (::close(pending.fd) != 0 && ok) {
        ok = false;
        problem = errnoText();
    }
    if (ok && stop(JournalWriteStep::Rename)) return true; // left as a crash leaves it
    // The temporary name begins with the journal's own path, so both lie in one folder and the
    // rename replaces the old file in a single step: a reader finds either the old journal or the
    // new one, whole.
    if (ok && ::rename(pending.temporary.constData(), QFile::encodeName(path_).constData()) != 0) {
        ok = false;
        problem = errnoText();
    }
    if (!ok) ::unlink(pending.temporary.constData());
    return ok;
}

void RunJournal::flushLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Woken for work or for stopping. The test runs under the lock, so an entry added just
        // before the wait is not missed.
        wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
        if (pending_.empty()) return; // stopping, nothing left
        // Only the newest journal matters (the run's first is waited for by the run): those
        // written before it go unflushed.
        while (pending_.size() > 1) {
            // Each journal holds the complete state, so an older one adds nothing once a newer one
            // waits. With three waiting, two are closed and deleted unsynced and only the third is
            // renamed.
            const Pending older = pending_.front();
            pending_.pop_front();
            ::close(older.fd);
            ::unlink(older.temporary.constData());
        }
        const Pending next = pending_.front();
        pending_.pop_front();
        // The entry has left pending_ but is not in place yet; without this mark flush() would
        // return too early.
        busy_ = true;
        // Syncing may take long, and write() has to be able to queue the next journal meanwhile.
        lock.unlock();
        QString problem;
        const bool ok = flushAndRename(next, problem);
        lock.lock();
        busy_ = false;
        // Several flushes may fail between two writes; the first reason is kept until
        // lateProblem() takes it.
        if (!ok && lateProblem_.isEmpty()) lateProblem_ = problem;
        idle_.notify_all();
    }
}

void RunJournal::flush() {
    std::unique_lock lock(mutex_);
    // Returns after a failed flush as well: the reason then waits in lateProblem().
    idle_.wait(lock, [this] { return pending_.empty() && !busy_; });
}

QString RunJournal::lateProblem() {
    const std::lock_guard lock(mutex_);
    // Taken and cleared in one step under the lock, so that a failure is reported once.
    return std::exchange(lateProblem_, QString());
}

QStringList RunJournal::removeStrayTemporaries() {
    // Otherwise a temporary file the flusher is still working on would match the pattern below.
    flush();
    const QFileInfo journal(path_);
    // run.json.<process>-<write>.tmp, and the single temporary name of earlier versions.
    const QRegularExpression form(QStringLiteral("^") +
                                  QRegularExpression::escape(journal.fileName()) +
                                  QStringLiteral("\\.(?:(\\d+)-\\d+\\.)?tmp$"));
    // The pattern's group holds the number of the process that wrote the file:
    // "run.json.412-7.tmp" gives 412, and the plain "run.json.tmp" matches with the group empty.
    return removeTemporariesLeftBehind(journal.absolutePath(), form);
}

bool RunJournal::remove() {
    // A journal still queued would be renamed into place after the removal and bring the file
    // back.
    flush();
    error_.clear();
    if (beforeStep && !beforeStep(JournalWriteStep::Remove)) return true; // as a crash leaves it
    // A journal that is not there counts as removed.
    if (!exists()) return true;
    if (QFile::remove(path_)) return true;
    error_ = QStringLiteral("%1 cannot be removed").arg(path_);
    return false;
}

} // namespace ombrel::core
