// The file store over the board's file system: next names from directory
// scans, listings from a walk of the type directory and a sort in code, copies
// and deletions by file calls. Paths never pass through a shell, so a file
// name (spaces, quotes, "$(...)", a leading "-") is only ever a name.
#include "vx_storage.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "port_path.h"
#include "vx_mmc.h"
#include "vx_sdk_config.h"

namespace {

const char* const kTypeDir[2] = {"DCIM_Picture", "DCIM_Video"};
const char* const kListFile[2] = {"/mnt/UDISK/photo.txt", "/mnt/UDISK/video.txt"};
const char* const kPrefix[2] = {"IMAG", "MOV_"};
const char* const kExt[2] = {".jpg", ".mp4"};
const char* const kRoots[3] = {"/mnt/UDISK", "/mnt/mmc", "/mnt/usb"};  // by VX_STORAGE_ROOT_*
const int kFirstFolder = 100;
const int kLastNumber = 999;  // of folders and of files within a folder
const int kNameOutOfRange = 1000;

bool valid_type(VX_INT8 s8Type) { return s8Type == VX_STORAGE_PHOTO || s8Type == VX_STORAGE_VIDEO; }

// snprintf into a fixed buffer; false (and the buffer emptied) when the text does not fit.
__attribute__((format(printf, 3, 4))) bool put(char* ps8Buf, size_t len, const char* ps8Fmt, ...) {
    va_list ap;
    va_start(ap, ps8Fmt);
    int s32Len = vsnprintf(ps8Buf, len, ps8Fmt, ap);
    va_end(ap);
    if (s32Len >= 0 && (size_t)s32Len < len) return true;
    if (len) ps8Buf[0] = '\0';
    return false;
}

// The leading number of a name as atoi reads it (blanks, a sign, digits; 0
// without digits), without atoi's overflow: anything past the store's range
// reads as out of range.
int lead_number(const char* s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    bool bNeg = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    long s64Value = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        s64Value = s64Value * 10 + (*s - '0');
        if (s64Value >= kNameOutOfRange) return bNeg ? -kNameOutOfRange : kNameOutOfRange;
    }
    return int(bNeg ? -s64Value : s64Value);
}

bool can_open_dir(const char* ps8Path) {
    DIR* pDir = port_opendir(ps8Path);
    if (!pDir) return false;
    closedir(pDir);
    return true;
}

// A folder that exists afterwards (made now or already there).
bool make_dir(const char* ps8Path) {
    if (port_mkdir(ps8Path, 0777) == 0) return true;
    if (errno == EEXIST && can_open_dir(ps8Path)) return true;
    printf("mkdir %s: %s\n", ps8Path, strerror(errno));
    return false;
}

// The entry's type from readdir, or from lstat where the file system gives none.
unsigned char entry_type(const char* ps8Dir, const struct dirent* pEnt) {
    if (pEnt->d_type != DT_UNKNOWN) return pEnt->d_type;
    char as8Path[PATH_MAX];
    struct stat st;
    if (!put(as8Path, sizeof as8Path, "%s/%s", ps8Dir, pEnt->d_name) || port_lstat(as8Path, &st) != 0)
        return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
}

// Highest number below 1000 among the entries of a folder that are of the
// given type and whose names contain the mark, read from the name at the
// offset; -1 when the folder cannot be opened, 0 when nothing counts or
// nothing counted is above 0.
int newest_number(const char* ps8Dir, unsigned char u8Type, const char* ps8Mark, size_t offset) {
    DIR* pDir = port_opendir(ps8Dir);
    if (!pDir) return -1;
    int s32Newest = 0;
    while (struct dirent* pEnt = readdir(pDir)) {
        if (!strstr(pEnt->d_name, ps8Mark)) continue;
        int s32Number = lead_number(pEnt->d_name + offset);  // the mark's length covers the offset
        if (s32Number < kNameOutOfRange && s32Number > s32Newest && entry_type(ps8Dir, pEnt) == u8Type)
            s32Newest = s32Number;
    }
    closedir(pDir);
    return s32Newest;
}

bool file_name(char* ps8FileName, VX_INT8 s8Type, bool bThumb, int s32Number) {
    return put(ps8FileName, VX_STORAGE_NAME_LEN, "%s%04d%s", kPrefix[(int)s8Type], s32Number,
               bThumb ? ".jpg" : kExt[(int)s8Type]);
}

// Folder "%03d_KOVA" (or its hidden twin) below the root name, made when missing.
bool make_folder(const char* ps8RootName, int s32Folder, bool bTwin) {
    char as8Path[VX_STORAGE_PATH_LEN];
    return put(as8Path, sizeof as8Path, bTwin ? "%s/.%03d_KOVA" : "%s/%03d_KOVA", ps8RootName, s32Folder) &&
           (can_open_dir(as8Path) || make_dir(as8Path));
}

// ---- listing ----

// Adds the full paths below a directory that `find <dir> -name "*<ext>" !
// -regex '.*/\.[^/]*.*'` prints. Folders and files whose names begin with a
// dot are left out with all below them. A name holding a line end is left
// out too: it would split into listing lines of its own, one of which could
// name any path.
void walk(const std::string& dir, const char* ps8Ext, std::vector<std::string>& lines) {
    DIR* pDir = port_opendir(dir.c_str());
    if (!pDir) return;
    const size_t extLen = strlen(ps8Ext);
    std::vector<std::string> subdirs;
    while (struct dirent* pEnt = readdir(pDir)) {
        const char* ps8Name = pEnt->d_name;
        if (ps8Name[0] == '.' || strchr(ps8Name, '\n')) continue;
        size_t len = strlen(ps8Name);
        std::string path = dir + "/" + ps8Name;
        if (len >= extLen && memcmp(ps8Name + len - extLen, ps8Ext, extLen) == 0) lines.push_back(path);
        if (entry_type(dir.c_str(), pEnt) == DT_DIR) subdirs.push_back(std::move(path));
    }
    closedir(pDir);
    for (const auto& sub : subdirs) walk(sub, ps8Ext, lines);
}

bool write_listing(const char* ps8File, const std::vector<std::string>& lines) {
    FILE* fp = port_fopen(ps8File, "w");
    if (!fp) return false;
    bool bOk = true;
    for (const auto& line : lines) bOk = bOk && fputs(line.c_str(), fp) >= 0 && fputc('\n', fp) != EOF;
    return fclose(fp) == 0 && bOk;
}

enum LineRead { kLineEnd, kLineOk, kLineBad };

// Listing lines as 127-character reads take them, each with its line end. A
// longer line is passed over whole, so that its tail never reads as a line,
// and so is a line holding a NUL byte, whose text would end early.
class ListingReader {
public:
    explicit ListingReader(FILE* fp) : fp_(fp) {}
    ~ListingReader() { free(buf_); }
    ListingReader(const ListingReader&) = delete;
    ListingReader& operator=(const ListingReader&) = delete;

    LineRead next(char (&as8Line)[VX_STORAGE_PATH_LEN]) {
        ssize_t len = getline(&buf_, &cap_, fp_);
        if (len < 0) return kLineEnd;
        if ((size_t)len >= sizeof as8Line || memchr(buf_, '\0', len)) return kLineBad;
        memcpy(as8Line, buf_, len + 1);
        return kLineOk;
    }

private:
    FILE* fp_;
    char* buf_ = NULL;
    size_t cap_ = 0;
};

void close_listing(void) {
    if (g_stConfig.pstListFile) fclose(g_stConfig.pstListFile);
    g_stConfig.pstListFile = NULL;
}

// Copies a file byte for byte; a target not written whole is removed.
bool copy_file(const char* ps8From, const char* ps8To) {
    FILE* pIn = port_fopen(ps8From, "r");
    if (!pIn) return false;
    FILE* pOut = port_fopen(ps8To, "w");
    if (!pOut) {
        fclose(pIn);
        return false;
    }
    std::vector<char> buf(64 * 1024);
    bool bOk = true;
    size_t n;
    while (bOk && (n = fread(buf.data(), 1, buf.size(), pIn)) > 0) bOk = fwrite(buf.data(), 1, n, pOut) == n;
    bOk = bOk && !ferror(pIn);
    fclose(pIn);
    bOk = fclose(pOut) == 0 && bOk;
    if (!bOk) port_unlink(ps8To);
    return bOk;
}

}  // namespace

VX_BOOL Vx_Storage_ValidLine(VX_INT8 s8Type, const VX_INT8* ps8Line) {
    if (!valid_type(s8Type) || !ps8Line) return VX_FALSE;
    size_t len = strlen(ps8Line);
    // A last line cut short (no line end) is no entry, whatever its text.
    if (len < 19 || ps8Line[len - 1] != '\n') return VX_FALSE;
    const char* ps8Tail = ps8Line + len - 19;
    if (memcmp(ps8Tail, "_KOVA/", 6) != 0 || memcmp(ps8Tail + 6, kPrefix[(int)s8Type], 4) != 0) return VX_FALSE;
    for (const char* p = ps8Line + len - 9; p < ps8Line + len - 5; ++p)
        if (*p < '0' || *p > '9') return VX_FALSE;
    return VX_TRUE;
}

int Vx_Storage_RootType(void) {
    return Vx_Mmc_Check_Connect()                      ? VX_STORAGE_ROOT_MMC
           : can_open_dir(kRoots[VX_STORAGE_ROOT_USB]) ? VX_STORAGE_ROOT_USB
                                                       : VX_STORAGE_ROOT_UDISK;
}

int Vx_Storage_SetRoot(VX_INT8 s8Type, VX_INT8* ps8RootName) {
    if (!valid_type(s8Type) || !ps8RootName) return VX_FAILURE;
    const char* ps8Root = kRoots[Vx_Storage_RootType()];
    put(ps8RootName, VX_STORAGE_ROOT_LEN, "%s/%s", ps8Root, kTypeDir[(int)s8Type]);
    return can_open_dir(ps8RootName) || make_dir(ps8RootName) ? VX_SUCCESS : VX_FAILURE;
}

int Vx_Storage_FileName(VX_INT8 s8Type, VX_INT8* ps8RootName, VX_INT8* ps8DirName, VX_INT8* ps8FileName) {
    if (!valid_type(s8Type) || !ps8RootName || !ps8DirName || !ps8FileName) return VX_FAILURE;
    const bool bThumb = g_stConfig.bLoadThumb != 0;
    Vx_Storage_SetRoot(s8Type, ps8RootName);

    int s32Folder = newest_number(ps8RootName, DT_DIR, "_KOVA", 0);
    if (s32Folder < 0) return VX_FAILURE;
    if (s32Folder == 0) {
        // No numbered folder: only hidden twins or names without a number
        // (left behind when the folders were deleted on a computer) must not
        // stop the medium from recording, so numbering starts afresh.
        put(ps8DirName, VX_STORAGE_NAME_LEN, bThumb ? ".%03d_KOVA" : "%03d_KOVA", kFirstFolder);
        file_name(ps8FileName, s8Type, bThumb, 1);
        return make_folder(ps8RootName, kFirstFolder, bThumb) ? VX_SUCCESS : VX_FAILURE;
    }
    if (bThumb && !make_folder(ps8RootName, s32Folder, true)) return VX_FAILURE;

    char as8Folder[VX_STORAGE_PATH_LEN];
    if (!put(as8Folder, sizeof as8Folder, "%s/%03d_KOVA", ps8RootName, s32Folder)) return VX_FAILURE;
    int s32File = newest_number(as8Folder, DT_REG, kPrefix[(int)s8Type], 4);
    if (s32File < 0) return VX_FAILURE;

    if (bThumb) {
        // The thumbnail of the newest file, also of number 999: never full.
        put(ps8DirName, VX_STORAGE_NAME_LEN, ".%03d_KOVA", s32Folder);
        file_name(ps8FileName, s8Type, true, s32File);
        return VX_SUCCESS;
    }
    if (s32File == kLastNumber) {
        if (s32Folder == kLastNumber) return VX_FAILURE;  // the store is full
        ++s32Folder;
        s32File = 0;
        if (!make_folder(ps8RootName, s32Folder, false) || !make_folder(ps8RootName, s32Folder, true))
            return VX_FAILURE;
    }
    put(ps8DirName, VX_STORAGE_NAME_LEN, "%03d_KOVA", s32Folder);
    file_name(ps8FileName, s8Type, false, s32File + 1);
    return VX_SUCCESS;
}

int Vx_Storage_ChooseRoot(VX_INT8 s8Type, VX_INT8 s8RootType, VX_INT8* ps8RootName) {
    if (!valid_type(s8Type) || !ps8RootName || (unsigned char)s8RootType > VX_STORAGE_ROOT_USB) return VX_FAILURE;
    const char* ps8Root = kRoots[(int)s8RootType];
    put(ps8RootName, VX_STORAGE_ROOT_LEN, "%s/%s", ps8Root, kTypeDir[(int)s8Type]);
    printf("the ps8RootName = %s, ps8RootPath = %s, ps8FileType = %s\n\n", ps8RootName, ps8Root, kTypeDir[(int)s8Type]);
    return VX_SUCCESS;
}

int Vx_Storage_GetCount(VX_INT8 s8Type, const VX_INT8* ps8RootName, VX_INT32* ps32Count) {
    close_listing();
    if (!valid_type(s8Type) || !ps8RootName || !ps32Count) return VX_FAILURE;

    std::vector<std::string> lines;
    // A root inside a hidden folder lists nothing, as the pattern excludes every path below it.
    if (!strstr(ps8RootName, "/.")) walk(ps8RootName, kExt[(int)s8Type], lines);
    // Newest first: reverse byte order of the whole path (std::string compares bytes unsigned).
    std::sort(lines.begin(), lines.end(), std::greater<std::string>());
    // A listing not written whole is not read: it would page stale or missing entries.
    FILE* fp = write_listing(kListFile[(int)s8Type], lines) ? port_fopen(kListFile[(int)s8Type], "r") : NULL;
    if (!fp) {
        puts("open fail\n");
        return VX_FAILURE;
    }
    g_stConfig.pstListFile = fp;

    ListingReader reader(fp);
    char as8Line[VX_STORAGE_PATH_LEN];
    for (LineRead r; (r = reader.next(as8Line)) != kLineEnd;)
        if (r == kLineOk && Vx_Storage_ValidLine(s8Type, as8Line)) ++*ps32Count;
    return VX_SUCCESS;
}

int Vx_Storage_ArrayFile(VX_INT8 s8Type, const VX_INT8* ps8RootName, VX_INT8 as8ArrName[][VX_STORAGE_PATH_LEN],
                         VX_INT32 s32StartNum) {
    (void)ps8RootName;
    FILE* fp = g_stConfig.pstListFile;
    if (!fp || !as8ArrName || !valid_type(s8Type)) return VX_FAILURE;
    rewind(fp);
    const long long s64Last = (long long)s32StartNum + VX_STORAGE_PAGE_SLOTS - 1;
    long long s64Number = 0;
    ListingReader reader(fp);
    char as8Line[VX_STORAGE_PATH_LEN];
    for (LineRead r; s64Number <= s64Last && (r = reader.next(as8Line)) != kLineEnd;) {
        if (r != kLineOk || !Vx_Storage_ValidLine(s8Type, as8Line)) continue;
        if (s64Number >= s32StartNum) {
            char* ps8Slot = as8ArrName[s64Number - s32StartNum];
            size_t len = strcspn(as8Line, "\n");
            memcpy(ps8Slot, as8Line, len);
            ps8Slot[len] = '\0';
        }
        ++s64Number;
    }
    return VX_SUCCESS;
}

int Vx_Storage_ThumbFile(VX_INT8 s8Type, const VX_INT8* ps8RootName, VX_INT8 as8ArrName[][VX_STORAGE_PATH_LEN],
                         VX_INT8 as8ThumbName[][VX_STORAGE_PATH_LEN]) {
    (void)as8ArrName;  // camapp's page is its own
    if (!valid_type(s8Type) || !ps8RootName || !as8ThumbName) return VX_FAILURE;
    const size_t rootLen = strlen(ps8RootName);
    for (int i = 0; i < VX_STORAGE_PAGE_SLOTS; ++i) {
        const char* ps8Slot = g_stConfig.as8PageName[i];
        char* ps8Thumb = as8ThumbName[i];
        memset(ps8Thumb, 0, VX_STORAGE_PATH_LEN);
        // The entry below the root name: folder, slash and file name; "" for an empty slot.
        size_t slotLen = strnlen(ps8Slot, VX_STORAGE_PATH_LEN);
        const char* ps8Entry = "";
        if (slotLen == VX_STORAGE_PATH_LEN) continue;
        if (slotLen > 0) {
            if (slotLen <= rootLen + 1 || memcmp(ps8Slot, ps8RootName, rootLen) != 0 || ps8Slot[rootLen] != '/')
                continue;  // not below this root: no thumbnail path
            ps8Entry = ps8Slot + rootLen + 1;
        }
        if (s8Type == VX_STORAGE_PHOTO) {
            put(ps8Thumb, VX_STORAGE_PATH_LEN, "%s/.%s", ps8RootName, ps8Entry);
            continue;
        }
        // Videos: the entry without its ".mp4", through the 32-byte cut; an
        // entry that does not fit the cut gets no thumbnail path rather than
        // a shortened one.
        size_t entryLen = strlen(ps8Entry);
        if (entryLen > 31) continue;
        int s32Cut = entryLen >= 4 ? int(entryLen - 4) : 0;
        put(ps8Thumb, VX_STORAGE_PATH_LEN, "%s/.%.*s.jpg", ps8RootName, s32Cut, ps8Entry);
    }
    return VX_SUCCESS;
}

int Vx_Storage_DeleteFile(const VX_INT8* ps8FileName) {
    if (!ps8FileName) return VX_FAILURE;
    // The path is one argument to the file system: no shell reads it.
    if (port_unlink(ps8FileName) == 0 || errno == ENOENT) return VX_SUCCESS;
    printf("delete %s: %s\n", ps8FileName, strerror(errno));
    return VX_FAILURE;
}

int Vx_Storage_CopyFile(VX_INT8 s8Type, const VX_INT8* ps8CopyName, VX_BOOL bLoadThumb) {
    if (!ps8CopyName) return VX_FAILURE;
    if (bLoadThumb == 1) g_stConfig.bLoadThumb = 1;
    char as8Root[VX_STORAGE_ROOT_LEN], as8Dir[VX_STORAGE_NAME_LEN], as8File[VX_STORAGE_NAME_LEN];
    int s32Ret = Vx_Storage_FileName(s8Type, as8Root, as8Dir, as8File);
    g_stConfig.bLoadThumb = 0;
    if (s32Ret != 0) return VX_FAILURE;
    char as8Target[VX_STORAGE_PATH_LEN];
    if (!put(as8Target, sizeof as8Target, "%s/%s/%s", as8Root, as8Dir, as8File)) return VX_FAILURE;
    printf("copy %s to %s\n", ps8CopyName, as8Target);
    if (!copy_file(ps8CopyName, as8Target)) {
        printf("copy %s failed\n", ps8CopyName);
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

VX_INT64 Vx_Decode_Getsize(const VX_INT8* ps8Path) {
    struct stat st;
    if (!ps8Path || port_stat(ps8Path, &st) != 0) return 0;
    return (VX_INT64)st.st_size;
}
