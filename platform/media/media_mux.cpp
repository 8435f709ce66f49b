// Muxer: mux groups take the coded frames of their bound encoders on a queue;
// the group's own thread writes them into each channel's container with
// FFmpeg's libavformat (MP4 into the channel's descriptor, or MPEG-TS handed
// out in chunks through the callback) and raises the group's events there.
// A container is begun with the first key frame (as a hardware muxer does,
// nothing is written before), cut at the channel's limits and finished at a
// switch and at the stop. The limits are judged as the frames come in, so the
// encoder is asked for the next file's key frame at once, however far the
// writer lags behind.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "media_internal.h"
#include "mpi_aenc.h"
#include "mpi_mux.h"

namespace vxmedia {
namespace {

// Moves coded packets from the encoders to files or callbacks in two stages. mux_take, on the
// caller's thread, judges the limits and queues the packet under g_mu; run, on the group's thread,
// takes it off, writes it under io_mu and collects events, which raise delivers with neither lock
// held. Where both locks are needed, io_mu is taken before g_mu. A group is created, given
// channels and started; stopping writes out the queue and finishes the open containers.
constexpr size_t kMaxQueued = size_t(64) << 20;  // bytes waiting: beyond, frames are dropped
constexpr int kIoBuf = 32768;
constexpr int64_t kHeadBytes = 1024;  // a file's container beside the frames, as the limits count it

ERRORTYPE err(int code) { return MPP_ERR_CODE(MOD_ID_MUX, code); }

// Collected while io_mu is held and delivered later by raise. data owns the bytes of a chunk, and
// bs.mpData points to them only for the length of the callback.
struct Event {
    MPP_EVENT_TYPE type;
    int chn;
    MUX_FILE_EVENT_S file{};
    MUX_BS_DATA_S bs{};
    std::vector<uint8_t> data;
};

// One container being written.
struct File {
    // Null means no container is open, which is how the other functions test for one. Copies of a
    // File share this pointer, so just one of them may be given to free_file.
    AVFormatContext* fmt = nullptr;
    // as stays -1 in a group without AAC audio, and write_to then skips audio packets.
    int vs = -1, as = -1;                            // stream indexes
    uint64_t origin_us = 0;                          // board time of its first video frame
    // The lowest value lets a first timestamp of 0 pass the check for rising times in write_to.
    int64_t last_v = INT64_MIN, last_a = INT64_MIN;  // last timestamps, in the streams' units
    int64_t last_pts_us = 0;
};

// A channel's limits as the frames come in: the file they fill from the
// last key frame that could begin one.
struct Intake {
    // 0 means no limit of that kind.
    int64_t max_us = 0, max_bytes = 0;
    // raised stays set until the next key frame, so one file reports its limit once.
    bool begun = false, raised = false;
    uint64_t origin_us = 0;
    int64_t bytes = 0;
};

// libavformat holds a pointer to this object while a container is open, so its address must not
// change. The map therefore keeps it behind a unique_ptr.
struct Chn {
    MUX_CHN_ATTR_S attr{};
    int fd = -1;       // the file being written (a duplicate the channel owns)
    int next_fd = -1;  // the next file, begun at the next key frame
    File file;
    std::vector<uint8_t> chunk;  // callback output of one write
    // Index of the next chunk. It runs on when a new container is begun.
    int chunks = 0;
};

// io_mu covers chns and also spspps, which begin_file reads. The flags, queue, intake, callback
// and thread belong to g_mu.
struct Grp {
    int id = 0;
    MUX_GRP_ATTR_S attr{};
    MPPCallbackInfo cb{};
    std::vector<uint8_t> spspps;
    std::mutex io_mu;  // the channels and their containers
    std::map<int, std::unique_ptr<Chn>> chns;
    bool started = false, stopping = false;
    bool writing = false;  // its thread holds a packet taken off the queue
    std::deque<detail::MuxPacket> queue;
    // Sum of the data sizes in queue; it must change together with the queue.
    size_t queued = 0;
    std::map<int, Intake> intake;  // per channel
    int video_src = -1;            // the video encoder feeding the group
    std::condition_variable cv;
    std::thread th;
};

std::mutex g_mu;  // the groups, their queues and flags, the callback records
// Shared pointers let a function release g_mu and go on using a group that another thread removes
// from the table.
std::shared_ptr<Grp> g_grp[MUX_MAX_GRP];
MuxStats g_stats;

// The caller must hold g_mu, since the table slot is read here.
std::shared_ptr<Grp> grp_of(MUX_GRP grp) { return grp >= 0 && grp < MUX_MAX_GRP ? g_grp[grp] : nullptr; }

// The caller may close its own descriptor afterwards. Both still share one file position.
int dup_fd(int fd) { return fcntl(fd, F_DUPFD_CLOEXEC, 0); }

// Setting -1 makes a second close of the same variable do nothing.
void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// write may take fewer bytes than asked, so it is repeated until all are out. The descriptor is
// read from the channel at the time of the call, so c.fd must still be the old file while its
// trailer is written.
int fd_write(void* opaque, uint8_t* buf, int size) {
    const int fd = static_cast<Chn*>(opaque)->fd;
    for (int done = 0; done < size;) {
        const ssize_t n = ::write(fd, buf + done, size_t(size - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return AVERROR(EIO);
        done += int(n);
    }
    return size;
}

int64_t fd_seek(void* opaque, int64_t offset, int whence) {
    const int fd = static_cast<Chn*>(opaque)->fd;
    // libavformat asks for the file's size this way; the position must not move.
    if (whence == AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? int64_t(st.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is a flag of FFmpeg's own that lseek does not know, so it is masked out.
    const off_t r = lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return r < 0 ? AVERROR(errno) : int64_t(r);
}

// One frame can arrive in several calls; the pieces gather here until gather_chunk takes them.
int chunk_write(void* opaque, uint8_t* buf, int size) {
    std::vector<uint8_t>& c = static_cast<Chn*>(opaque)->chunk;
    c.insert(c.end(), buf, buf + size);
    return size;
}

void free_file(File& f) {
    if (!f.fmt) return;
    if (f.fmt->pb) {
        // libavformat may have replaced the I/O buffer, so the one in pb is freed and not the
        // pointer first allocated. avformat_free_context leaves a custom pb to its owner, hence
        // the order here.
        av_freep(&f.fmt->pb->buffer);
        avio_context_free(&f.fmt->pb);
    }
    avformat_free_context(f.fmt);
    f = File{};
}

bool set_extradata(AVCodecParameters* par, const std::vector<uint8_t>& v) {
    // FFmpeg frees extradata with its own allocator and expects zeroed padding behind it, so a
    // plain vector buffer would not do.
    par->extradata = static_cast<uint8_t*>(av_mallocz(v.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata) return false;
    std::memcpy(par->extradata, v.data(), v.size());
    par->extradata_size = int(v.size());
    return true;
}

// Begins the channel's container with the key frame p; false when it cannot.
bool begin_file(Grp& g, Chn& c, const detail::MuxPacket& p) {
    const bool ts = c.attr.mMediaFileFormat == MEDIA_FILE_FORMAT_TS;
    // Built up locally and stored in the channel only after the header is written. After a failure
    // the channel has no container, and the next key frame tries again.
    File f;
    if (avformat_alloc_output_context2(&f.fmt, nullptr, ts ? "mpegts" : "mp4", nullptr) < 0) return false;
    auto* buf = static_cast<uint8_t*>(av_malloc(kIoBuf));
    // The callback output gets no seek function because bytes already handed out cannot be
    // changed.
    f.fmt->pb = buf ? avio_alloc_context(buf, kIoBuf, 1, &c, nullptr, c.attr.mCallbackOutFlag ? chunk_write : fd_write,
                                         c.attr.mCallbackOutFlag ? nullptr : fd_seek)
                    : nullptr;
    if (!f.fmt->pb) {
        // Without a pb nothing owns buf yet, and free_file would not reach it.
        av_free(buf);
        free_file(f);
        return false;
    }
    // Tells libavformat that pb belongs to the caller.
    f.fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* v = avformat_new_stream(f.fmt, nullptr);
    // Parameter sets given through AW_MPI_MUX_SetH264SpsPpsInfo win; otherwise they are taken from
    // the key frame. With neither, the container is not begun.
    std::vector<uint8_t> sets = g.spspps.empty() ? detail::h264_param_sets(p.data.data(), p.data.size()) : g.spspps;
    bool ok = v && !sets.empty();
    if (ok) {
        // Writing the header may change this unit, so write_to reads it from the stream for each
        // packet.
        v->time_base = AVRational{1, 90000};
        v->avg_frame_rate = AVRational{p.fps > 0 ? p.fps : 30, 1};
        AVCodecParameters* par = v->codecpar;
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = AV_CODEC_ID_H264;
        par->width = p.width;
        par->height = p.height;
        par->color_range = AVCOL_RANGE_JPEG;  // as the board's encoder codes it (its streams say so too)
        ok = set_extradata(par, sets);
        f.vs = v->index;
    }
    if (ok && g.attr.mAudioEncodeType == PT_AAC) {
        AVStream* a = avformat_new_stream(f.fmt, nullptr);
        // Any count other than 1 is taken as stereo. It also goes into the second configuration
        // byte below: 0x88 for one channel, 0x90 for two.
        const int ch = g.attr.mChannels == 1 ? 1 : 2;
        ok = a != nullptr;
        if (ok) {
            a->time_base = AVRational{1, 48000};
            AVCodecParameters* par = a->codecpar;
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            par->codec_id = AV_CODEC_ID_AAC;
            par->sample_rate = 48000;
            par->frame_size = AENC_AAC_FRAME_SAMPLES;
            av_channel_layout_default(&par->ch_layout, ch);
            // AAC-LC, 48 kHz, the channel count: the decoder's configuration.
            ok = set_extradata(par, {0x11, uint8_t(0x80 | ch << 3)});
            f.as = a->index;
        }
    }
    // The MP4 writes the range into its colour box only when asked to.
    AVDictionary* opts = nullptr;
    if (!ts) av_dict_set(&opts, "movflags", "+write_colr", 0);
    ok = ok && avformat_write_header(f.fmt, &opts) >= 0;
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&opts);
    if (!ok) {
        free_file(f);
        return false;
    }
    f.origin_us = p.pts_us;
    c.file = f;
    return true;
}

void gather_chunk(Chn& c, int grp, std::vector<Event>& events) {
    if (!c.attr.mCallbackOutFlag || !c.file.fmt) return;
    // Without the flush, part of the frame could wait in the I/O buffer until a later one.
    avio_flush(c.file.fmt->pb);
    if (c.chunk.empty()) return;
    Event e{MPP_EVENT_BSFRAME_AVAILABLE, 0, {}, {}, {}};
    // The swap leaves the channel's chunk empty for the next write.
    e.data.swap(c.chunk);
    e.bs.mStreamType = 2;
    e.bs.mMuxerId = c.attr.mMuxerId;
    e.bs.mChunkIndex = c.chunks++;
    // Time within the file, in microseconds, of the last packet written; the chunk holding the
    // trailer repeats it.
    e.bs.mPts = c.file.last_pts_us;
    e.bs.mLen = uint32_t(e.data.size());
    e.bs.mMuxGrp = grp;
    e.bs.mCallbackOutFlag = 1;
    events.push_back(std::move(e));
}

// Finishes the container (the file stays as it is when none was begun).
void finish_file(Chn& c, int grp, int chn, std::vector<Event>& events) {
    // With nothing open there is no RECORD_DONE either, so calling this again is harmless to the
    // event count.
    if (!c.file.fmt) return;
    av_write_trailer(c.file.fmt);
    // Must come after the trailer, to catch its bytes, and before free_file, which frees the pb it
    // flushes.
    gather_chunk(c, grp, events);
    free_file(c.file);
    Event e{MPP_EVENT_RECORD_DONE, chn, {c.attr.mMuxerId, chn}, {}, {}};
    events.push_back(std::move(e));
}

void write_to(Chn& c, int grp, const detail::MuxPacket& p, std::vector<Event>& events) {
    File& f = c.file;
    const int si = p.video ? f.vs : f.as;
    // Drops audio from before the file's first key frame. This also keeps the unsigned difference
    // below from wrapping.
    if (si < 0 || p.pts_us < f.origin_us) return;
    AVStream* st = f.fmt->streams[si];
    const AVRational us{1, 1000000};
    // A frame 33333 us after the origin becomes 3000 in units of 1/90000 s.
    const int64_t ts = av_rescale_q(int64_t(p.pts_us - f.origin_us), us, st->time_base);
    // Frames that round to the same unit count as repeats, and the later one is dropped: the muxer
    // expects decode times to rise.
    int64_t& last = p.video ? f.last_v : f.last_a;
    if (ts <= last) return;  // time never runs back within a track
    last = ts;
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(p.data.size())) < 0) {
        av_packet_free(&pkt);
        return;
    }
    std::memcpy(pkt->data, p.data.data(), p.data.size());
    pkt->stream_index = si;
    // One time serves for both, so frames have to arrive in the order they are shown.
    pkt->pts = pkt->dts = ts;
    // At 30 frames per second this is 33333 us, or 3000 units of 1/90000 s; an unknown rate is
    // taken as 30.
    pkt->duration = p.video ? av_rescale_q(1000000 / (p.fps > 0 ? p.fps : 30), us, st->time_base)
                            : av_rescale_q(AENC_AAC_FRAME_SAMPLES, AVRational{1, 48000}, st->time_base);
    if (p.key) pkt->flags |= AV_PKT_FLAG_KEY;
    // Writes at once, without libavformat's interleaving queue, so the tracks lie in the file in
    // order of arrival.
    av_write_frame(f.fmt, pkt);
    av_packet_free(&pkt);
    f.last_pts_us = int64_t(p.pts_us - f.origin_us);
    gather_chunk(c, grp, events);
}

void write_packet(Grp& g, const detail::MuxPacket& p, std::vector<Event>& events) {
    for (auto& [n, cp] : g.chns) {
        Chn& c = *cp;
        // A waiting descriptor takes over at a video key frame, so the new file can be decoded
        // from its first frame. The old container is finished first because its trailer still goes
        // through c.fd.
        if (p.video && p.key && c.next_fd >= 0) {
            finish_file(c, g.id, n, events);
            close_fd(c.fd);
            c.fd = c.next_fd;
            c.next_fd = -1;
        }
        if (!c.file.fmt) {
            // Until a container is open, everything but a video key frame is skipped for this
            // channel.
            if (!p.video || !p.key || (c.fd < 0 && !c.attr.mCallbackOutFlag)) continue;
            if (!begin_file(g, c, p)) continue;
        }
        write_to(c, g.id, p, events);
    }
}

// Call it with neither g_mu nor io_mu held: it locks g_mu itself, and the callback may call
// functions such as AW_MPI_MUX_SwitchFd that need both.
void raise(Grp& g, std::vector<Event>& events) {
    MPPCallbackInfo cb;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        cb = g.cb;
        for (const Event& e : events) {
            // Counted even when no callback is registered.
            g_stats.files_done += e.type == MPP_EVENT_RECORD_DONE;
            g_stats.chunks += e.type == MPP_EVENT_BSFRAME_AVAILABLE;
        }
    }
    for (Event& e : events) {
        if (!cb.callback) continue;
        MPP_CHN_S who{MOD_ID_MUX, g.id, e.chn};
        if (e.type == MPP_EVENT_BSFRAME_AVAILABLE) {
            e.bs.mpData = e.data.data();
            cb.callback(cb.cookie, &who, e.type, &e.bs);
        } else {
            cb.callback(cb.cookie, &who, e.type, &e.file);
        }
    }
    events.clear();
}

void run(Grp* g) {
    std::vector<Event> events;
    for (;;) {
        detail::MuxPacket p;
        {
            std::unique_lock<std::mutex> lk(g_mu);
            // Cleared only on coming back for more, so mux_stats counts a packet as pending until
            // its events are delivered.
            g->writing = false;
            g->cv.wait(lk, [g] { return !g->queue.empty() || g->stopping; });
            // stopping alone does not end the loop; packets still queued are written first.
            if (g->queue.empty()) break;
            g->writing = true;
            p = std::move(g->queue.front());
            g->queue.pop_front();
            g->queued -= p.data.size();
        }
        // The need for a next file is raised before this packet is written. A callback that
        // answers with AW_MPI_MUX_SwitchFd thus has the descriptor in place before the next key
        // frame, even if that is already queued.
        if (!p.limits.empty()) {
            {
                std::lock_guard<std::mutex> io(g->io_mu);
                for (int n : p.limits) {
                    auto it = g->chns.find(n);
                    // The channel may have been destroyed since mux_take judged it, or may have no
                    // container open.
                    if (it == g->chns.end() || !it->second->file.fmt) continue;
                    Event e{MPP_EVENT_NEED_NEXT_FD, n, {it->second->attr.mMuxerId, n}, {}, {}};
                    events.push_back(std::move(e));
                }
            }
            raise(*g, events);
        }
        {
            std::lock_guard<std::mutex> io(g->io_mu);
            write_packet(*g, p, events);
        }
        raise(*g, events);
    }
    {
        std::lock_guard<std::mutex> io(g->io_mu);
        for (auto& [n, c] : g->chns) finish_file(*c, g->id, n, events);
    }
    raise(*g, events);
}

// Stops the group's thread (after it wrote what it holds); on the group's own
// thread (from its callback) only asks it to end.
ERRORTYPE stop_grp(const std::shared_ptr<Grp>& g) {
    std::unique_lock<std::mutex> lk(g_mu);
    if (!g->started) return err(EN_ERR_NOT_PERM);
    g->stopping = true;
    g->cv.notify_all();
    // A thread cannot join itself. started stays true here, so AW_MPI_MUX_StartGrp answers
    // EN_ERR_BUSY until a stop from another thread has joined it.
    if (g->th.get_id() == std::this_thread::get_id()) return SUCCESS;
    // Moved out under the lock, so a second caller finds nothing to join. The lock is then
    // released because the thread needs g_mu to finish.
    std::thread th = std::move(g->th);
    lk.unlock();
    if (th.joinable()) th.join();
    lk.lock();
    g->started = g->stopping = false;
    return SUCCESS;
}

// The caller holds io_mu and passes the events to raise after releasing it. The container is
// finished before its descriptor is closed.
void destroy_chn(Grp& g, int chn, std::vector<Event>& events) {
    auto it = g.chns.find(chn);
    if (it == g.chns.end()) return;
    finish_file(*it->second, g.id, chn, events);
    close_fd(it->second->fd);
    close_fd(it->second->next_fd);
    g.chns.erase(it);
    std::lock_guard<std::mutex> lk(g_mu);
    g.intake.erase(chn);
}

// As on the board, a group is destroyed only once its channels are destroyed
// and its binds undone; the platform's reset (force) takes everything.
ERRORTYPE destroy_grp(MUX_GRP grp, bool force) {
    std::shared_ptr<Grp> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = grp_of(grp);
        if (!g) return err(EN_ERR_UNEXIST);
        // Going on would mean waiting for the very thread this runs on.
        if (g->th.get_id() == std::this_thread::get_id()) return err(EN_ERR_BUSY);  // from its own callback
    }
    if (!force) {
        std::lock_guard<std::mutex> io(g->io_mu);
        if (!g->chns.empty() || detail::is_bound(MPP_CHN_S{MOD_ID_MUX, 0, grp})) return err(EN_ERR_BUSY);
    }
    // A group that was never started gives an error here, which does not matter. io_mu must be
    // free, as the thread needs it to write out the queue.
    stop_grp(g);
    {
        std::unique_lock<std::mutex> lk(g_mu);
        if (g->th.joinable()) {  // stopped from its own callback earlier
            std::thread th = std::move(g->th);
            lk.unlock();
            th.join();
        }
    }
    std::vector<Event> events;
    {
        std::lock_guard<std::mutex> io(g->io_mu);
        while (!g->chns.empty()) destroy_chn(*g, g->chns.begin()->first, events);
    }
    raise(*g, events);
    std::lock_guard<std::mutex> lk(g_mu);
    // The slot is cleared only if it still holds this group, not one created in the meantime.
    if (g_grp[grp] == g) g_grp[grp].reset();
    return SUCCESS;
}

}  // namespace

namespace detail {

void mux_take(int grp, MuxPacket&& p) {
    int idr = -1;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        std::shared_ptr<Grp> g = grp_of(grp);
        // A missing, stopped or overfull group loses the packet and counts it as dropped. The 64
        // MiB bound applies to each group separately.
        if (!g || !g->started || g->stopping || g->queued + p.data.size() > kMaxQueued) {
            ++g_stats.dropped;
            return;
        }
        if (p.video) g->video_src = p.src_chn;
        for (auto& [n, in] : g->intake) {
            // A new count begins with the first key frame, and later with the first key frame
            // after a limit was reached. Key frames in between belong to the same file.
            if (p.video && p.key && (!in.begun || in.raised)) {
                in = Intake{in.max_us, in.max_bytes, true, false, p.pts_us, 0};
            }
            // Audio older than the file's start is not counted, just as write_to does not write
            // it.
            if (!in.begun || p.pts_us < in.origin_us) continue;
            in.bytes += int64_t(p.data.size());
            // Only a video frame can reach the time limit; audio still adds to the bytes.
            const bool by_time = in.max_us > 0 && p.video && int64_t(p.pts_us - in.origin_us) >= in.max_us;
            // With a limit of 1000000 bytes this is reached once the packets add up to 998976.
            const bool by_size = in.max_bytes > 0 && in.bytes + kHeadBytes >= in.max_bytes;
            if (in.raised || (!by_time && !by_size)) continue;
            in.raised = true;
            // The channel number travels with the packet, so the event is raised on the group's
            // thread, in order with the writing.
            p.limits.push_back(n);
            idr = g->video_src;  // the next file begins at a key frame
        }
        ++(p.video ? g_stats.video_packets : g_stats.audio_packets);
        g->queued += p.data.size();
        g->queue.push_back(std::move(p));
        g->cv.notify_all();
    }
    // Called after g_mu is released, so the encoder can hand in frames meanwhile. One request
    // serves all channels that reached a limit with this packet.
    if (idr >= 0) venc_request_idr(idr);
}

void mux_outstanding(std::vector<std::string>& out) {
    const MuxStats s = mux_stats();
    if (s.groups) out.push_back(std::to_string(s.groups) + " mux groups");
    if (s.channels) out.push_back(std::to_string(s.channels) + " mux channels");
    if (s.descriptors) out.push_back(std::to_string(s.descriptors) + " mux descriptors");
}

void mux_reset() {
    for (int i = 0; i < MUX_MAX_GRP; ++i) destroy_grp(i, true);
    std::lock_guard<std::mutex> lk(g_mu);
    // Cleared last, because destroying the groups can still count finished files and chunks.
    g_stats = MuxStats{};
}

}  // namespace detail

// Collects the groups under g_mu and releases it before taking any io_mu. Holding g_mu while
// waiting for io_mu could deadlock with destroy_chn, which locks them the other way round.
MuxStats mux_stats() {
    std::vector<std::shared_ptr<Grp>> groups;
    MuxStats s;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        s = g_stats;
        for (auto& g : g_grp)
            if (g) {
                groups.push_back(g);
                // The packet in the thread's hands counts too: two queued and one being written
                // give 3.
                s.pending += int(g->queue.size()) + g->writing;
            }
    }
    s.groups = int(groups.size());
    s.channels = s.descriptors = 0;
    for (auto& g : groups) {
        std::lock_guard<std::mutex> io(g->io_mu);
        s.channels += int(g->chns.size());
        for (auto& [n, c] : g->chns) s.descriptors += (c->fd >= 0) + (c->next_fd >= 0);
    }
    return s;
}

}  // namespace vxmedia

using namespace vxmedia;

extern "C" {

ERRORTYPE AW_MPI_MUX_CreateGrp(MUX_GRP grp, const MUX_GRP_ATTR_S* pAttr) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    if (grp < 0 || grp >= MUX_MAX_GRP) return err(EN_ERR_INVALID_DEVID);
    if (pAttr->mVideoEncodeType != PT_H264) return err(EN_ERR_NOT_SUPPORT);
    const ERRORTYPE refused = detail::create_refusal(Unit::kMuxGrp, 0, grp, err(EN_ERR_CHN_EXIST), err(EN_ERR_NOMEM));
    if (refused != SUCCESS) return refused;
    std::lock_guard<std::mutex> lk(g_mu);
    // Checked again under the lock, as another thread may have created the group since
    // create_refusal.
    if (g_grp[grp]) return err(EN_ERR_CHN_EXIST);
    // This level holds for FFmpeg in the whole process.
    av_log_set_level(AV_LOG_ERROR);
    auto g = std::make_shared<Grp>();
    g->id = grp;
    g->attr = *pAttr;
    g_grp[grp] = std::move(g);
    return SUCCESS;
}

ERRORTYPE AW_MPI_MUX_DestroyGrp(MUX_GRP grp) { return destroy_grp(grp, false); }

ERRORTYPE AW_MPI_MUX_StartGrp(MUX_GRP grp) {
    std::lock_guard<std::mutex> lk(g_mu);
    std::shared_ptr<Grp> g = grp_of(grp);
    if (!g) return err(EN_ERR_UNEXIST);
    // A thread that has ended but was not joined still blocks a start; assigning over a joinable
    // std::thread would end the program.
    if (g->started || g->th.joinable()) return err(EN_ERR_BUSY);
    g->started = true;
    g->stopping = false;
    // The thread gets a bare pointer, so the group must outlive it; destroy_grp joins before it
    // drops the group.
    g->th = std::thread(run, g.get());
    return SUCCESS;
}

ERRORTYPE AW_MPI_MUX_StopGrp(MUX_GRP grp) {
    std::shared_ptr<Grp> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = grp_of(grp);
        if (!g) return err(EN_ERR_UNEXIST);
    }
    return stop_grp(g);
}

ERRORTYPE AW_MPI_MUX_RegisterCallback(MUX_GRP grp, const MPPCallbackInfo* pCallback) {
    if (!pCallback) return err(EN_ERR_NULL_PTR);
    std::lock_guard<std::mutex> lk(g_mu);
    std::shared_ptr<Grp> g = grp_of(grp);
    if (!g) return err(EN_ERR_UNEXIST);
    // raise works on a copy, so the former callback may still be called for events already being
    // delivered.
    g->cb = *pCallback;
    return SUCCESS;
}

ERRORTYPE AW_MPI_MUX_SetH264SpsPpsInfo(MUX_GRP grp, const VencHeaderData* pInfo) {
    if (!pInfo || (!pInfo->pBuffer && pInfo->nLength)) return err(EN_ERR_NULL_PTR);
    std::shared_ptr<Grp> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = grp_of(grp);
        if (!g) return err(EN_ERR_UNEXIST);
    }
    std::vector<uint8_t> sets = detail::h264_param_sets(pInfo->pBuffer, pInfo->nLength);
    if (sets.empty()) return err(EN_ERR_ILLEGAL_PARAM);
    // Waits for a write in progress. Containers already open keep the sets they were begun with.
    std::lock_guard<std::mutex> io(g->io_mu);
    g->spspps = std::move(sets);
    return SUCCESS;
}

ERRORTYPE AW_MPI_MUX_CreateChn(MUX_GRP grp, MUX_CHN chn, const MUX_CHN_ATTR_S* pAttr, int fd) {
    if (!pAttr) return err(EN_ERR_NULL_PTR);
    if (chn < 0 || chn >= MUX_MAX_CHN) return err(EN_ERR_INVALID_CHNID);
    const bool callback = pAttr->mCallbackOutFlag != 0;
    // Refuses both and neither: descriptor 5 with the callback flag compares true with true, -1
    // without it false with false.
    if ((fd >= 0) == callback) return err(EN_ERR_ILLEGAL_PARAM);  // one sink: a file or the callback
    if (pAttr->mMediaFileFormat != MEDIA_FILE_FORMAT_MP4 && pAttr->mMediaFileFormat != MEDIA_FILE_FORMAT_TS)
        return err(EN_ERR_NOT_SUPPORT);
    // MP4 output goes back to fill in sizes, which the callback cannot do.
    if (callback && pAttr->mMediaFileFormat != MEDIA_FILE_FORMAT_TS) return err(EN_ERR_NOT_SUPPORT);
    std::shared_ptr<Grp> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = grp_of(grp);
        if (!g) return err(EN_ERR_UNEXIST);
    }
    const ERRORTYPE refused = detail::create_refusal(Unit::kMuxChn, grp, chn, err(EN_ERR_CHN_EXIST), err(EN_ERR_NOMEM));
    if (refused != SUCCESS) return refused;
    std::lock_guard<std::mutex> io(g->io_mu);
    if (g->chns.count(chn)) return err(EN_ERR_CHN_EXIST);
    auto c = std::make_unique<Chn>();
    c->attr = *pAttr;
    // On failure c is dropped before it enters the map, so no channel is left behind.
    if (fd >= 0 && (c->fd = dup_fd(fd)) < 0) return err(EN_ERR_ILLEGAL_PARAM);
    g->chns[chn] = std::move(c);
    std::lock_guard<std::mutex> lk(g_mu);
    Intake& in = g->intake[chn];
    in = Intake{};
    // Milliseconds to microseconds: 60000 becomes 60000000. Zero or less means no time limit.
    in.max_us = pAttr->mMaxFileDuration > 0 ? pAttr->mMaxFileDuration * 1000 : 0;
    in.max_bytes = pAttr->mMaxFileSizeBytes;
    return SUCCESS;
}

ERRORTYPE AW_MPI_MUX_DestroyChn(MUX_GRP grp, MUX_CHN chn) {
    std::shared_ptr<Grp> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = grp_of(grp);
        if (!g) return err(EN_ERR_UNEXIST);
    }
    std::vector<Event> events;
    {
        std::lock_guard<std::mutex> io(g->io_mu);
        if (!g->chns.count(chn)) return err(EN_ERR_UNEXIST);
        destroy_chn(*g, chn, events);
    }
    // The end-of-file event comes on the caller's thread, after io_mu is released.
    raise(*g, events);
    return SUCCESS;
}

ERRORTYPE AW_MPI_MUX_SwitchFd(MUX_GRP grp, MUX_CHN chn, int fd, int fallocateLen) {
    (void)fallocateLen;
    if (fd < 0) return err(EN_ERR_ILLEGAL_PARAM);
    std::shared_ptr<Grp> g;
    {
        std::lock_guard<std::mutex> lk(g_mu);
        g = grp_of(grp);
        if (!g) return err(EN_ERR_UNEXIST);
    }
    std::lock_guard<std::mutex> io(g->io_mu);
    auto it = g->chns.find(chn);
    if (it == g->chns.end()) return err(EN_ERR_UNEXIST);
    Chn& c = *it->second;
    if (c.attr.mCallbackOutFlag) return err(EN_ERR_NOT_PERM);
    const int d = dup_fd(fd);
    if (d < 0) return err(EN_ERR_ILLEGAL_PARAM);
    // A second switch before the next key frame replaces the waiting descriptor, whose duplicate
    // is closed here. The new one is duplicated first, so a failure keeps the old one waiting.
    close_fd(c.next_fd);
    c.next_fd = d;
    return SUCCESS;
}

}  // extern "C"
