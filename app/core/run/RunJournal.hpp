// The run journal: what an imaging run has saved so far, kept in a small file beside the
// settings from the run's first saved image until it ends, so that a run cut short (a crash, a
// power cut, a stuck driver, Exit) can go on after the next start with only the images still
// missing.
//
// The file is JSON: the run's plan (quantities, suffixes, order, framing darks, waits, save
// folder and prefix, camera and binning, the frame saved), the sequencer's counters between two
// images, the file number of the next image, the images saved per filter position, and every
// image saved in order with the counters as they stood before it (so that a run whose last
// files did not reach the disk goes back to the first of them). It is replaced atomically after
// every saved image: written to a temporary file beside it, synced, renamed over it; a crash at
// any instant leaves either the journal before the save or the one after it. A run that ends,
// Reset, or a new run's first image removes or replaces it; a damaged one is kept and reported.
#pragma once

#include "app/core/camera/CameraNames.hpp"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace ombrel::core {

// The sequencer's place between two images: what decides the next step and its file name.
struct RunCounters {
    int16_t runFilter = 1;
    bool darkPending = false;
    std::array<int32_t, 6> takenCount{};
    int32_t darksTaken = 0;
    int32_t exposureInFilter = 1;
    int32_t fileNumber = 1;
    int32_t cycleNumber = 0;
    int32_t startNumber = 0;
    int32_t totalCount = 0; // the images saved
    friend bool operator==(const RunCounters&, const RunCounters&) = default;
};

// What the run was asked to take, and where.
struct RunJournalPlan {
    std::array<int32_t, 6> quantities{};
    std::array<QString, 6> suffixes;
    bool interlaced = false;
    bool framingDarks = false;
    bool repeat = false;
    bool saveProcessed = false;
    QString waitSeconds = QStringLiteral("0");
    bool waitOnce = false;
    bool waitAlways = false;
    QString saveFolder; // absolute, ending in "/"
    QString filePrefix;
    CameraModel camera = CameraModel::Sxl8;
    bool bin2x2 = false;
    bool focusMode = false; // a run of focus frames, not full frames
    int frameWidth = 0;     // the frame each image holds
    int frameHeight = 0;
    // Sixteen hexadecimal digits drawn when the run begins, carried by each of its images; ""
    // in a journal written before runs had one.
    QString runId;
    friend bool operator==(const RunJournalPlan&, const RunJournalPlan&) = default;
};

// One image saved: its file name in the save folder, its filter position, whether it is a
// framing dark, and the counters before it was taken.
struct RunJournalImage {
    QString file;
    int16_t position = 1;
    bool dark = false;
    RunCounters before;
    friend bool operator==(const RunJournalImage&, const RunJournalImage&) = default;
};

struct RunJournalContents {
    RunJournalPlan plan;
    RunCounters counters; // after the last image saved
    std::vector<RunJournalImage> images;

    // The light frames saved per filter position, and the framing darks.
    std::array<int32_t, 6> savedPerPosition() const;
    int32_t darksSaved() const;
    // The images the whole run takes, framing darks included (one pass of a repeating run).
    int32_t plannedImages() const;
    // The number in the next image's file name, as the sequencer will form it.
    int32_t nextFileNumber() const;
    friend bool operator==(const RunJournalContents&, const RunJournalContents&) = default;
};

// What a run image carries of its run in its header: the run, the image's place in it (1 for
// the first image saved), its filter position, whether it is a framing dark, and the run's
// counters after it, as the journal records them once it is saved.
struct RunStamp {
    QString runId;
    int32_t image = 0;
    int16_t position = 1;
    bool dark = false;
    RunCounters after;
    friend bool operator==(const RunStamp&, const RunStamp&) = default;
};

// The header cards of a stamp (RUNID, RUNIMAGE, RUNSTATE, and RUNSTAT2 when the counters do not
// fit one card).
QString runStampCards(const RunStamp& stamp);
// The stamp a header's cards hold (see readFitsCards), or none when they hold no whole stamp.
std::optional<RunStamp> readRunStamp(const std::map<QString, QString>& cards);
// A new run's identity: sixteen random hexadecimal digits.
QString newRunId();

// The steps of a journal's replacement, in order; a write can be stopped before each. Remove:
// the removal at the run's end.
enum class JournalWriteStep { Write, Sync, Rename, Remove };

// Where the journal's flush runs: on a thread of its own (the program), or on the thread that
// writes, before write() returns (kept to measure what the flush costs a save).
enum class JournalFlush { Aside, OnWritingThread };

class RunJournal {
  public:
    // run.json in the folder of the Settings store: the journal goes where the settings go
    // ($XDG_CONFIG_HOME/Ombrel/run.json by default), one per store.
    static QString besideSettings(const QString& settingsPath);

    explicit RunJournal(const QString& path, JournalFlush flush = JournalFlush::Aside);
    ~RunJournal();
    RunJournal(const RunJournal&) = delete;
    RunJournal& operator=(const RunJournal&) = delete;

    QString path() const { return path_; }
    bool exists() const;

    // The journal as read, every value checked; or why it cannot be used ("" when there is no
    // journal at all).
    struct Reading {
        std::optional<RunJournalContents> contents;
        QString problem;
    };
    Reading read();
    // Replaces the journal atomically: the new text is on disk under its temporary name when this
    // returns; its flush and rename follow aside. False, with error() saying why, when it could
    // not be written (the journal stays as it was). A flush or rename that failed aside is said
    // by the next write's error() (and lateProblem()).
    bool write(const RunJournalContents& contents);
    // Removes the journal (a run that ended, Reset, a new run), after the writes under way.
    // False when it stays.
    bool remove();
    QString error() const { return error_; }
    // Waits until every write so far is flushed and renamed (or has failed).
    void flush();
    // Why a flush or rename aside failed since the last call; "" when none did.
    QString lateProblem();
    // Temporary files of journals a crash left beside it, removed; their paths.
    QStringList removeStrayTemporaries();

    // Asked before each step of a write; false stops the write there, as a crash would (tests).
    // The sync and rename steps are asked on the journal's own thread.
    std::function<bool(JournalWriteStep)> beforeStep;

    static QByteArray toJson(const RunJournalContents& contents);
    static Reading fromJson(const QByteArray& bytes);

  private:
    struct Pending {
        int fd = -1;
        QByteArray temporary;
    };
    // Flushes and renames the written journals, the newest only when several wait.
    void flushLoop();
    bool flushAndRename(const Pending& pending, QString& problem);

    QString path_;
    JournalFlush flushWhere_;
    QString error_;
    bool folderMade_ = false;
    uint64_t written_ = 0; // temporary files written, for their names
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<Pending> pending_;
    bool busy_ = false, stopping_ = false;
    QString lateProblem_;
    std::thread flusher_;
    // The text of the plan and of each image as last written, formed again only when they
    // changed.
    RunJournalPlan plan_;
    QByteArray planText_;
    std::vector<std::pair<RunJournalImage, QByteArray>> imageTexts_;
};

} // namespace ombrel::core
