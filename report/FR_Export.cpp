#include "FR_Export.h"

#include "FR_Class.h"
#include "FR_ClassPrepared.h"
#include "FR_Globals.h"
#include "FR_Locale.h"
#include "FR_Progress.h"

#include "Guard.h"
#include "Services.h"
#include "Streams.h"

#include <QSaveFile>
#include <QThread>
#include <QThreadPool>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#endif
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

TfrExportFilter::TfrExportFilter(QObject *owner)
    : QObject(owner)
{
}

TfrExportFilter::~TfrExportFilter()
{
    UnregisterExportFilter(this);
}

void TfrExportFilter::ClearLines() {}

void TfrExportFilter::OnData(int, int, TfrView *) {}

void TfrExportFilter::OnText(const QRect &, int, int, const QString &, int, TfrView *) {}

void TfrExportFilter::OnTextBytes(
    const QRect &drawRect, int x, int y, QByteArrayView bytes, CodePage page, int frameTyp, TfrView *view)
{
    OnText(drawRect, x, y, decodeText(bytes, page), frameTyp, view);
}

void TfrFilterDataHook::operator()(int x, int y, TfrView *view) const
{
    Filter->OnData(x, y, view);
}

void TfrFilterTextHook::operator()(
    const QRect &rect, int x, int y, const QString &text, int frameTyp, TfrView *view) const
{
    Filter->OnText(rect, x, y, text, frameTyp, view);
}

void TfrExportFilter::Write(const QByteArray &bytes)
{
    if (Stream)
        Stream->WriteBuffer(bytes.constData(), bytes.size());
}

bool TfrPageList::Holds(int page) const
{
    return All || std::find(Pages.begin(), Pages.end(), page) != Pages.end();
}

TfrPageList ParsePageList(const QString &text, int pageCount)
{
    TfrPageList list;
    QString s;
    for (QChar c : text)
        if (!c.isSpace())
            s += c;
    if (s.isEmpty())
        return list;
    list.All = false;
    if (s.endsWith(u'-'))
        s += QString::number(pageCount);
    s += u',';
    auto number = [&text](const QString &part) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value in the page list '%2'").arg(part, text));
        return n;
    };
    auto add = [&list, pageCount](int n) {
        if (n >= 1 && n <= pageCount && !list.Holds(n))
            list.Pages.push_back(n);
    };
    QString part;
    bool ranged = false;
    int start = 0;
    for (QChar c : std::as_const(s)) {
        if (c == u'-') {
            start = number(part);
            ranged = true;
            part.clear();
        } else if (c == u',') {
            const int n = number(part);
            if (!ranged)
                add(n);
            else
                for (int i = std::max(start, 1); i <= std::min(n, pageCount); ++i)
                    add(i);
            ranged = false;
            part.clear();
        } else {
            part += c;
        }
    }
    return list;
}

// ---- the export run

namespace {

// The export's output: a temporary file beside the target that replaces it only when the whole export went well.
// What the filters write is gathered into blocks of a quarter megabyte before it reaches the file: written page by
// page, the system's writes took about as long as making the pages.
class ExportFileStream : public TStream
{
public:
    explicit ExportFileStream(const QString &fileName) : m_file(fileName) {}

    bool Open()
    {
        m_block.reserve(BlockSize);
        return m_file.open(QIODevice::WriteOnly);
    }
    QString ErrorString() const { return m_file.errorString(); }
    bool Commit() { return m_file.commit(); }
    void Cancel()
    {
        m_block.clear();
        m_file.cancelWriting();
    }
    // Writes what was gathered; a device that refuses it raises EWriteError.
    void Flush()
    {
        WriteOut(m_block.constData(), m_block.size());
        m_block.resize(0);
    }

    qint64 Read(void *, qint64) override { return 0; }
    qint64 Write(const void *buffer, qint64 count) override
    {
        // The block never grows past its room, which it would have to copy to grow.
        if (m_block.size() + count > BlockSize)
            Flush();
        if (count >= BlockSize)
            WriteOut(buffer, count);
        else
            m_block.append(static_cast<const char *>(buffer), count);
        return count;
    }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override
    {
        Flush();
        const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? m_file.pos() : m_file.size();
        m_file.seek(base + offset);
        return m_file.pos();
    }
    qint64 Size() const override { return m_file.size() + m_block.size(); }
    void SetSize(qint64 size) override
    {
        Flush();
        if (!m_file.resize(size))
            throw EWriteError(m_file.errorString());
    }

private:
    static constexpr qsizetype BlockSize = qsizetype(1) << 18;

    void WriteOut(const void *buffer, qint64 count)
    {
        if (count <= 0)
            return;
        if (m_file.write(static_cast<const char *>(buffer), count) != count || !m_file.flush())
            throw EWriteError(m_file.errorString());
#ifdef Q_OS_LINUX
        // The disk starts on the block while the next pages are made, rather than on the whole file at the commit,
        // which waits for it: that wait was as long as writing the bytes. A system that cannot start it early
        // still writes everything at the commit.
        ::sync_file_range(m_file.handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
    }

    QSaveFile m_file;
    QByteArray m_block;
};

// The pages of an export run made ahead of it by page makers of its filter, on threads of the program's pool while
// the run writes the pages before, and by the run's thread itself while it waits: reading a page's texts and laying
// them out is most of an export's time, and the pages need nothing of each other. A few pages ahead of the run at
// most are made, so that a long report is never held whole.
class PageMakers
{
public:
    PageMakers(const TfrExportFilter &filter, std::unique_ptr<TfrExportFilter> first, const TfrEMFPages &pages,
        bool pagePlaces)
        : m_work(std::make_shared<Work>())
    {
        Work &work = *m_work;
        work.pagePlaces = pagePlaces;
        const int count = pages.GetCount();
        work.pages.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
            work.pages.push_back(pages.GetPage(i)->Stream.Bytes());
        // The run's thread makes pages too.
        const int threads = std::clamp(QThread::idealThreadCount() - 1, 1, std::min(MostThreads, count - 1));
        work.ahead.resize(size_t(8 * (threads + 1)));
        m_makers.resize(size_t(threads) + 1);
        for (Maker &maker : m_makers) {
            maker.filter = first ? std::move(first) : filter.PageMaker();
            maker.text = std::make_unique<TfrMemoView>();
        }
        // The pool's threads outlive the run, which so neither starts nor ends threads of its own. One that starts
        // only after the run ended finds nothing to do, and keeps what it looks at alive.
        for (size_t t = 1; t < m_makers.size(); ++t)
            QThreadPool::globalInstance()->start([work = m_work, maker = &m_makers[t]] { work->Run(*maker); });
    }
    ~PageMakers()
    {
        std::unique_lock lock(m_work->mutex);
        m_work->stop = true;
        m_work->room.notify_all();
        // The makers go with the run: none may be making a page still.
        m_work->idle.wait(lock, [this] { return m_work->making == 0; });
    }
    PageMakers(const PageMakers &) = delete;
    PageMakers &operator=(const PageMakers &) = delete;

    // Page i's output once it is made, the pages being taken in their order; null for a page that must be exported
    // as always, on the run's thread. Raises what making the page raised.
    TfrPageOutput *Take(int i)
    {
        Work &work = *m_work;
        Maker &own = m_makers.front();
        std::unique_lock lock = work.Lock();
        Slot &slot = work.ahead[size_t(i) % work.ahead.size()];
        while (slot.page != i || slot.state == State::Making) {
            if (work.MakeNext(own, lock))
                continue;
            if (slot.page == i && slot.state == State::Making) {
                // Nothing else is left to make, and the page is on a thread that the system may have put aside for
                // a while: the run makes the page itself rather than wait, and what that thread makes goes unused.
                slot.state = State::TakenOver;
                lock.unlock();
                std::exception_ptr error;
                const State made = work.Make(own, i, error);
                if (made == State::Failed)
                    std::rethrow_exception(error);
                return made == State::Made ? &own.output : nullptr;
            }
            work.made.wait(lock);
        }
        if (slot.state == State::Failed)
            std::rethrow_exception(slot.error);
        return slot.state == State::Made ? &slot.output : nullptr;
    }
    // Page i, taken, leaves room for one more page ahead.
    void Done(int i)
    {
        Work &work = *m_work;
        bool wake = false;
        {
            const std::unique_lock lock = work.Lock();
            Slot &slot = work.ahead[size_t(i) % work.ahead.size()];
            slot.state = State::Waiting;
            slot.page = -1;
            slot.error = nullptr;
            ++work.taken;
            // A maker sleeps only once the room ahead is full. The makers are woken when half of it is free
            // again, not one for every page taken, which took the run longer than anything of its own but the
            // file's writing; the run still holds the other half's pages while the makers refill the room.
            wake = work.taken + int(work.ahead.size()) - work.next == int(work.ahead.size()) / 2;
        }
        if (wake)
            work.room.notify_all();
    }

private:
    static constexpr int MostThreads = 7;

    // A page taken over is made by the run's thread while another thread still makes it.
    enum class State { Waiting, Making, Made, Ordinary, Failed, TakenOver };
    struct Slot
    {
        int page = -1;
        State state = State::Waiting;
        TfrPageOutput output;
        std::exception_ptr error;
    };
    struct Maker
    {
        std::unique_ptr<TfrExportFilter> filter;
        std::unique_ptr<TfrMemoView> text;
        // The page in hand, which changes places with its slot's output once made, so that each keeps its room.
        TfrPageOutput output;
    };
    // What the run shares with the threads.
    struct Work
    {
        std::vector<QByteArray> pages;
        bool pagePlaces = false;
        std::vector<Slot> ahead;
        std::mutex mutex;
        std::condition_variable made, room, idle;
        // The next page to make, the pages the run has taken, and the makers making one.
        int next = 0, taken = 0, making = 0;
        bool stop = false;

        // The run and the makers hold the lock only to hand a page over, for a moment: a thread that finds it held
        // tries again a while before it sleeps on it, as being put to sleep and woken again took far longer.
        std::unique_lock<std::mutex> Lock()
        {
            std::unique_lock lock(mutex, std::defer_lock);
            Relock(lock);
            return lock;
        }
        static void Relock(std::unique_lock<std::mutex> &lock)
        {
            for (int tries = 0; tries < 100; ++tries) {
                if (lock.try_lock())
                    return;
#if defined(__SSE2__)
                _mm_pause();
#endif
            }
            lock.lock();
        }

        // Makes the next page when there is one and room for it, the lock let go meanwhile; false when there is not.
        bool MakeNext(Maker &maker, std::unique_lock<std::mutex> &lock)
        {
            if (stop || next == int(pages.size()) || next == taken + int(ahead.size()))
                return false;
            const int page = next++;
            ++making;
            Slot &slot = ahead[size_t(page) % ahead.size()];
            slot.page = page;
            slot.state = State::Making;
            lock.unlock();
            std::exception_ptr error;
            const State result = Make(maker, page, error);
            Relock(lock);
            // Unless the run made the page itself meanwhile, and may have gone on to later pages in this slot.
            if (slot.page == page && slot.state == State::Making) {
                std::swap(slot.output, maker.output);
                slot.state = result;
                slot.error = error;
                made.notify_one();
            }
            if (--making == 0 && stop)
                idle.notify_all();
            return true;
        }

        // Makes a page into the maker's output, touching nothing that is shared.
        State Make(Maker &maker, int page, std::exception_ptr &error) const
        {
            try {
                maker.filter->OnBeginPage();
                if (!TfrEMFPages::ExportStandingPage(pages[size_t(page)], *maker.text, *maker.filter, pagePlaces))
                    return State::Ordinary;
                maker.filter->MakePage(maker.output);
                return State::Made;
            } catch (...) {
                error = std::current_exception();
                return State::Failed;
            }
        }

        void Run(Maker &maker)
        {
            std::unique_lock lock = Lock();
            while (!stop && next < int(pages.size()))
                if (!MakeNext(maker, lock))
                    room.wait(lock);
        }
    };

    std::shared_ptr<Work> m_work;
    // The run's thread's own first, then one per thread.
    std::vector<Maker> m_makers;
};

QString exportFailure(const QString &fileName, const QString &reason)
{
    QString text = QStringLiteral("Не удалось записать файл ") + fileName;
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

} // namespace

bool TfrReport::ExportTo(TfrExportFilter *filter, const QString &fileName)
{
    if (!filter)
        return false;
    TfrGlobals &e = frEngine();
    e.DocumentMode = 1;
    filter->FileName = fileName;
    PreviewPagesLent lent(*this);
    bool goOn = true;
    if (filter->OnBeforeExport && !guard([&] { filter->OnBeforeExport(filter->FileName, goOn); }))
        goOn = false;
    if (!goOn || filter->ShowModal() != 1)
        return false;

    const QString target = filter->FileName;
    ExportFileStream file(target);
    if (!file.Open()) {
        Services::messages()->error(exportFailure(target, file.ErrorString()));
        return false;
    }
    filter->Stream = &file;
    filter->Page = m_emfPages->GetCount() > 0 ? m_emfPages->GetPage(0) : nullptr;
    e.CurrentReport = e.OutputReport = this;
    e.TotalPages = m_emfPages->GetCount();
    StopRequested = false;
    ExportDataHook = TfrFilterDataHook { filter };
    ExportTextHook = TfrFilterTextHook { filter };
    TfrProgress &progress = e.Progress();
    const bool direct = bool(OnProgress) || !ShowProgress;
    // The pages a built-in filter's page makers can make are those ExportPage would hand it whole; whether a text
    // is placed by its band's alignment depends on a page being in hand.
    const bool pagePlaces = e.ActivePage != nullptr;
    const auto standing
        = [&] { return TfrEMFPages::StandingTextsFilter() == filter && (e.ActivePage != nullptr) == pagePlaces; };
    auto job = [&] {
        const int total = m_emfPages->GetCount();
        // On a single core the pages are made in turn, as threads would only take turns on it.
        std::optional<PageMakers> makers;
        if (total > 1 && QThread::idealThreadCount() > 1 && standing())
            if (std::unique_ptr<TfrExportFilter> maker = filter->PageMaker())
                makers.emplace(*filter, std::move(maker), *m_emfPages, pagePlaces);
        progress.ProcessMessages();
        for (int i = 0; i < total && !StopRequested; ++i) {
            filter->Page = m_emfPages->GetPage(i);
            TfrPageOutput *made = makers ? makers->Take(i) : nullptr;
            // A handler of the progress may have changed what the page makers went by.
            if (made && !standing())
                made = nullptr;
            if (!made) {
                filter->OnBeginPage();
                m_emfPages->ExportPage(i);
            } else {
                // As reading the page would have left it.
                e.StreamVersion = TfrEMFPages::StreamVersionByte;
            }
            if (direct) {
                DoProgress(i + 1);
            } else {
                progress.SetLabel1(progress.CaptionPrefix() + QStringLiteral("  ") + QString::number(i + 1) + u' '
                                   + GetLocaleString(55199) + u' ' + QString::number(total));
                progress.ProcessMessages();
            }
            if (made)
                filter->TakePage(*made);
            else
                filter->OnEndPage();
            if (makers)
                makers->Done(i);
        }
        if (!StopRequested)
            filter->OnEndDoc();
        progress.SetModalResult(StopRequested ? 2 : 1);
    };
    QString failure;
    try {
        filter->OnBeginDoc();
        if (direct) {
            job();
        } else {
            QString caption = GetLocaleString(55203);
            if (!Title.isEmpty())
                caption += QStringLiteral(" - ") + Title;
            progress.SetCaption(caption);
            progress.SetCaptionPrefix(GetLocaleString(55205));
            progress.SetLabel1(progress.CaptionPrefix() + QStringLiteral("  1"));
            progress.WorkProc = job;
            progress.RunModal(*this);
            progress.WorkProc = nullptr;
        }
        if (!StopRequested)
            file.Flush();
    } catch (const std::exception &ex) {
        failure = QString::fromUtf8(ex.what());
        if (failure.isEmpty())
            failure = QStringLiteral("?");
        StopRequested = true;
    }
    progress.WorkProc = nullptr;
    filter->Stream = nullptr;
    filter->Page = nullptr;
    ExportDataHook = nullptr;
    ExportTextHook = nullptr;
    filter->ClearLines();
    if (StopRequested) {
        file.Cancel();
        if (!failure.isEmpty())
            Services::messages()->error(exportFailure(target, failure));
        return false;
    }
    if (!file.Commit()) {
        Services::messages()->error(exportFailure(target, file.ErrorString()));
        return false;
    }
    if (filter->OnAfterExport)
        guard([&] { filter->OnAfterExport(filter->FileName); });
    return true;
}
