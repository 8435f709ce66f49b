// The board's storage media: the SD card ("/dev/mmcblk1p1" on "/mnt/mmc"), a
// USB stick ("/dev/udisk1110p1" on "/mnt/usb") and the internal partition
// ("/dev/mmcblk0p1" on "/mnt/UDISK"). The model carries out the storage shell
// commands inside the sandbox: "ls /dev | grep ...", "cat /proc/mounts | grep
// ...", mount, umount, mkdosfs, df, sync, "rm -rf <dir>/*", "cd <dir> && rm -rf
// *", the folder script and the write-protect pin read. /dev nodes and
// /proc/mounts follow the model's state; a medium's files live under its mount
// point while it is mounted and aside while it is not. "/mnt/mmc" and
// "/mnt/UDISK" are folders of the root file system, there with or without
// their medium; "/mnt/usb" is made by the stick's mount and goes with its
// unmount. Tests can make mount, umount, mkdosfs, the erase, the folder script
// and sync fail, and fill a medium with many files at once.
#ifndef VXBOARD_STORAGE_MODEL_H
#define VXBOARD_STORAGE_MODEL_H

#include <cstdint>
#include <memory>
#include <string>

#include "sim.h"

namespace vxboard {

class StorageView;

class StorageModel {
public:
    enum Medium { kSd, kUsb, kInternal, kMediumCount };

    StorageModel();  // internal storage present and mounted; no card, no stick
    ~StorageModel();
    StorageModel(const StorageModel&) = delete;
    StorageModel& operator=(const StorageModel&) = delete;

    // ---- test face ----
    void insert(Medium m, bool mounted);
    void remove(Medium m);
    void set_mounted(Medium m, bool mounted);
    bool present(Medium m) const;
    bool mounted(Medium m) const;
    void set_write_protect(bool on);
    void set_space(Medium m, int64_t size_kb, int64_t used_kb);
    // Replaces the medium's df line (without its line end); "" gives the computed one again.
    void set_df_line(Medium m, const std::string& line);
    int formats(Medium m) const;  // mkdosfs runs that succeeded
    // Fills the medium quickly (mounted or not): below the folder `dir` of
    // the medium (a path from its mount point, "DCIM_Video"), for each folder
    // number f of [first, last] the folder printf(folder_fmt, f) with the
    // empty files printf(file_fmt, n), n of [1, files]. Returns the files made.
    long fill(Medium m, const std::string& dir, const char* folder_fmt, int first, int last, const char* file_fmt,
              int files);
    static std::string mount_point(Medium m);
    // Faults: the next n such commands exit 1 and change nothing (0 ends it).
    void fail_mounts(Medium m, int n);
    void fail_umounts(Medium m, int n);
    void fail_formats(Medium m, int n);  // mkdosfs
    void fail_erases(Medium m, int n);   // "rm -rf <mount point>/*"
    void fail_folder_scripts(int n);     // the card's folder script
    void fail_syncs(int n);

private:
    enum Op { kMount, kUmount, kFormat, kErase, kOpCount };
    struct State;
    friend class StorageView;  // answers from a State of its own
    void fail_op(Medium m, Op op, int n);
    std::shared_ptr<State> st_;
    int handler_;
};

// The media as another program on the same board sees them: its shell's
// read-only storage commands ("ls /dev | grep", "cat /proc/mounts | grep",
// df, sync, the write-protect pin read) answered from the /dev nodes and
// /proc/mounts that the board's StorageModel (in the program that owns the
// board) publishes in the sandbox. Changes (mount, format, erase) stay the
// owner's: here they are unknown commands.
class StorageView {
public:
    StorageView();
    ~StorageView();
    StorageView(const StorageView&) = delete;
    StorageView& operator=(const StorageView&) = delete;

private:
    int handler_;
};

}  // namespace vxboard

#endif
