// The front-end's file lists and its own copy of the file-store calls: the
// same folders, names and listing files as the camera's, on the storage the
// user picked. Everything runs on the GUI thread; nothing here reaches a
// shell, so a name from a card (spaces, quotes, "$(...)") stays a name.
#include "vx_gui_files.h"

#include <dirent.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "vx_gui_object.h"
#include "port_path.h"
#include "vx_gui_state.h"
#include "vx_mmc.h"

VX_INT32 BeginCount, ThmPageCount, AllFileNum, CheckAllFree, BLoadThumb, bCopyMode;
VX_INT8 TotalPath[VX_GUI_PAGE_FILES][VX_GUI_PATH_LEN];
VX_INT8 **AllTotal_Buffer, **AllThumb_Buffer;

namespace {

const char *const kTypeDir[2] = {"DCIM_Picture", "DCIM_Video"};
const char *const kListFile[2] = {"/mnt/UDISK/photo.txt", "/mnt/UDISK/video.txt"};
const char *const kPrefix[2] = {"IMAG", "MOV_"};
const char *const kExt[2] = {".jpg", ".mp4"};
const char *const kRoots[3] = {"/mnt/UDISK", "/mnt/mmc", "/mnt/usb"};  // by storage index
const int kFirstFolder = 100;
const int kLastNumber = 999;  // of folders, and of files within a folder
const VX_INT32 kMinRoomKb = 10240;
const size_t kRootLen = 64, kNameLen = 16;

FILE *FileFd;  // the open listing, from the count to the page that follows it

bool valid_type(VX_INT8 s8Type) { return s8Type == 0 || s8Type == 1; }

// snprintf into a fixed buffer; false (and the buffer emptied) when the text does not fit.
__attribute__((format(printf, 3, 4))) bool put(char *ps8Buf, size_t len, const char *ps8Fmt, ...) {
    va_list ap;
    va_start(ap, ps8Fmt);
    const int n = vsnprintf(ps8Buf, len, ps8Fmt, ap);
    va_end(ap);
    if (n >= 0 && size_t(n) < len) return true;
    if (len) ps8Buf[0] = '\0';
    return false;
}

// The leading number as atoi reads it, anything from 1000 up read as 1000.
int lead_number(const char *s) {
    while (*s == ' ' || (*s >= '\t' && *s <= '\r')) ++s;
    const bool bNeg = *s == '-';
    if (*s == '-' || *s == '+') ++s;
    int v = 0;
    for (; *s >= '0' && *s <= '9' && v < 1000; ++s) v = v * 10 + (*s - '0');
    v = std::min(v, 1000);
    return bNeg ? -v : v;
}

bool is_dir(const char *ps8Path) {
    DIR *pDir = port_opendir(ps8Path);
    if (!pDir) return false;
    closedir(pDir);
    return true;
}

bool make_dir(const char *ps8Path) { return is_dir(ps8Path) || port_mkdir(ps8Path, 0777) == 0 || is_dir(ps8Path); }

unsigned char entry_type(const char *ps8Dir, const struct dirent *pEnt) {
    if (pEnt->d_type != DT_UNKNOWN) return pEnt->d_type;
    std::string path = std::string(ps8Dir) + "/" + pEnt->d_name;
    struct stat st;
    if (port_lstat(path.c_str(), &st) != 0) return DT_UNKNOWN;
    return S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
}

// Greatest number below 1000 among the folder's entries of the type whose
// names hold the mark, read from the offset; -1 when it cannot be opened.
int newest_number(const char *ps8Dir, unsigned char u8Type, const char *ps8Mark, size_t offset) {
    DIR *pDir = port_opendir(ps8Dir);
    if (!pDir) return -1;
    int s32Newest = 0;
    while (struct dirent *pEnt = readdir(pDir)) {
        if (!strstr(pEnt->d_name, ps8Mark)) continue;
        const int n = lead_number(pEnt->d_name + offset);
        if (n < 1000 && n > s32Newest && entry_type(ps8Dir, pEnt) == u8Type) s32Newest = n;
    }
    closedir(pDir);
    return s32Newest;
}

bool folder(const char *ps8RootName, int s32Folder, bool bTwin) {
    char as8Path[VX_GUI_PATH_LEN];
    return put(as8Path, sizeof as8Path, bTwin ? "%s/.%03d_KOVA" : "%s/%03d_KOVA", ps8RootName, s32Folder) &&
           make_dir(as8Path);
}

VX_VOID file_name(char *ps8Name, VX_INT8 s8Type, bool bThumb, int n) {
    put(ps8Name, kNameLen, "%s%04d%s", kPrefix[int(s8Type)], n, bThumb ? ".jpg" : kExt[int(s8Type)]);
}

// A path the delete and copy calls may take: a full path below a store
// root's photo or video folder with no "." or ".." component, so that a
// listing entry can never reach outside the stores.
bool in_store(const char *ps8Path) {
    if (!ps8Path || strnlen(ps8Path, VX_GUI_PATH_LEN) >= VX_GUI_PATH_LEN) return false;
    const std::string path(ps8Path);
    bool bRoot = false;
    for (const char *root : kRoots)
        for (const char *dir : kTypeDir) {
            const std::string base = std::string(root) + "/" + dir + "/";
            if (path.size() > base.size() && path.compare(0, base.size(), base) == 0) bRoot = true;
        }
    if (!bRoot) return false;
    for (size_t pos = 0; pos != std::string::npos;) {
        const size_t end = path.find('/', pos + 1);
        const std::string part = path.substr(pos + 1, end == std::string::npos ? end : end - pos - 1);
        if (part.empty() || part == "." || part == "..") return false;
        pos = end;
    }
    return true;
}

// Full paths below a folder with the extension, as `find <dir> -name "*<ext>"`
// lists them, leaving out every name that begins with a dot with all below
// it, and names holding a line end (they would split into lines of their own).
VX_VOID walk(const std::string &dir, const char *ps8Ext, std::vector<std::string> &lines) {
    DIR *pDir = port_opendir(dir.c_str());
    if (!pDir) return;
    const size_t extLen = strlen(ps8Ext);
    std::vector<std::string> subdirs;
    while (struct dirent *pEnt = readdir(pDir)) {
        const char *ps8Name = pEnt->d_name;
        if (ps8Name[0] == '.' || strchr(ps8Name, '\n')) continue;
        const size_t len = strlen(ps8Name);
        std::string path = dir + "/" + ps8Name;
        if (len >= extLen && memcmp(ps8Name + len - extLen, ps8Ext, extLen) == 0) lines.push_back(path);
        if (entry_type(dir.c_str(), pEnt) == DT_DIR) subdirs.push_back(std::move(path));
    }
    closedir(pDir);
    for (const std::string &sub : subdirs) walk(sub, ps8Ext, lines);
}

// A listing line (with its line end) that names a stored file of the kind.
bool valid_line(VX_INT8 s8Type, const char *ps8Line, size_t len) {
    if (len < 19 || ps8Line[len - 1] != '\n') return false;
    const char *ps8Tail = ps8Line + len - 19;
    if (memcmp(ps8Tail, "_KOVA/", 6) != 0 || memcmp(ps8Tail + 6, kPrefix[int(s8Type)], 4) != 0) return false;
    for (const char *p = ps8Line + len - 9; p < ps8Line + len - 5; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// The valid lines of the open listing from the start, each handed to `take`
// with its index until `take` returns false. Lines longer than a slot, or
// holding a NUL, are passed over whole.
VX_VOID each_entry(FILE *fp, VX_INT8 s8Type, const std::function<bool(VX_INT32, const char *, size_t)> &take) {
    rewind(fp);
    char *ps8Buf = nullptr;
    size_t cap = 0;
    VX_INT32 n = 0;
    for (ssize_t len; (len = getline(&ps8Buf, &cap, fp)) >= 0;) {
        if (size_t(len) >= VX_GUI_PATH_LEN || memchr(ps8Buf, '\0', size_t(len))) continue;
        if (!valid_line(s8Type, ps8Buf, size_t(len))) continue;
        if (!take(n++, ps8Buf, size_t(len) - 1)) break;
    }
    free(ps8Buf);
}

VX_VOID close_listing() {
    if (FileFd) fclose(FileFd);
    FileFd = nullptr;
}

bool copy_file(const char *ps8From, const char *ps8To) {
    FILE *pIn = port_fopen(ps8From, "r");
    if (!pIn) return false;
    FILE *pOut = port_fopen(ps8To, "w");
    if (!pOut) {
        fclose(pIn);
        return false;
    }
    std::vector<char> buf(64 * 1024);
    bool bOk = true;
    for (size_t n; bOk && (n = fread(buf.data(), 1, buf.size(), pIn)) > 0;) bOk = fwrite(buf.data(), 1, n, pOut) == n;
    bOk = bOk && !ferror(pIn);
    fclose(pIn);
    bOk = fclose(pOut) == 0 && bOk;
    if (!bOk) port_unlink(ps8To);
    return bOk;
}

VX_VOID free_rows(VX_INT8 **&rows) {
    if (!rows) return;
    for (VX_INT32 i = 0; i < AllFileNum; ++i) free(rows[i]);
    free(rows);
    rows = nullptr;
}

}  // namespace

VX_INT32 Vx_Storage_ChooseRoot(VX_INT8 s8Type, VX_INT8 s8RootType, VX_INT8 *ps8RootName) {
    if (!valid_type(s8Type) || !ps8RootName || s8RootType > 2) return -1;
    put(ps8RootName, kRootLen, "%s/%s", kRoots[int(s8RootType)], kTypeDir[int(s8Type)]);
    make_dir(ps8RootName);
    return 0;
}

VX_INT32 Vx_Storage_FileName(VX_INT8 s8Type, VX_INT8 *ps8RootName, VX_INT8 *ps8DirName, VX_INT8 *ps8FileName) {
    if (!valid_type(s8Type) || !ps8RootName || !ps8DirName || !ps8FileName || Memory < 0 || Memory > 2) return -1;
    const bool bThumb = BLoadThumb != 0;
    Vx_Storage_ChooseRoot(s8Type, VX_INT8(Memory), ps8RootName);
    int s32Folder = newest_number(ps8RootName, DT_DIR, "_KOVA", 0);
    if (s32Folder < 0) return -1;
    if (s32Folder == 0) {
        bCopyMode = 0;
        put(ps8DirName, kNameLen, bThumb ? ".%03d_KOVA" : "%03d_KOVA", kFirstFolder);
        file_name(ps8FileName, s8Type, bThumb, 1);
        return folder(ps8RootName, kFirstFolder, bThumb) ? 0 : -1;
    }
    if (bCopyMode) {  // a copied batch starts a folder of its own
        if (s32Folder == kLastNumber || !folder(ps8RootName, s32Folder + 1, false)) return -1;
        ++s32Folder;
        bCopyMode = 0;
    }
    if (bThumb && !folder(ps8RootName, s32Folder, true)) return -1;
    char as8Folder[VX_GUI_PATH_LEN];
    if (!put(as8Folder, sizeof as8Folder, "%s/%03d_KOVA", ps8RootName, s32Folder)) return -1;
    int s32File = newest_number(as8Folder, DT_REG, kPrefix[int(s8Type)], 4);
    if (s32File < 0) return -1;
    if (bThumb) {
        put(ps8DirName, kNameLen, ".%03d_KOVA", s32Folder);
        file_name(ps8FileName, s8Type, true, s32File);
        return 0;
    }
    if (s32File == kLastNumber) {
        if (s32Folder == kLastNumber) return -1;  // the store is full
        ++s32Folder;
        s32File = 0;
        if (!folder(ps8RootName, s32Folder, false) || !folder(ps8RootName, s32Folder, true)) return -1;
    }
    put(ps8DirName, kNameLen, "%03d_KOVA", s32Folder);
    file_name(ps8FileName, s8Type, false, s32File + 1);
    return 0;
}

VX_INT32 Vx_Storage_GetCount(VX_INT8 s8Type, const VX_INT8 *ps8RootName, VX_INT32 *ps32Count) {
    close_listing();
    if (!valid_type(s8Type) || !ps8RootName || !ps32Count) return -1;
    std::vector<std::string> lines;
    if (!strstr(ps8RootName, "/.")) walk(ps8RootName, kExt[int(s8Type)], lines);
    std::sort(lines.begin(), lines.end(), std::greater<std::string>());  // newest first
    FILE *fp = port_fopen(kListFile[int(s8Type)], "w");
    if (!fp) return -1;
    bool bOk = true;
    for (const std::string &line : lines) bOk = bOk && fputs(line.c_str(), fp) >= 0 && fputc('\n', fp) != EOF;
    // A listing not written whole would page stale or missing entries.
    if (fclose(fp) != 0 || !bOk || !(FileFd = port_fopen(kListFile[int(s8Type)], "r"))) return -1;
    each_entry(FileFd, s8Type, [ps32Count](VX_INT32, const char *, size_t) {
        ++*ps32Count;
        return true;
    });
    return 0;
}

VX_INT32 Vx_Storage_ArrayFile(VX_INT8 s8Type, const VX_INT8 *, VX_INT8 as8ArrName[][VX_GUI_PATH_LEN],
                              VX_INT32 s32StartNum) {
    if (!valid_type(s8Type) || !as8ArrName) return -1;
    if (!FileFd && !(FileFd = port_fopen(kListFile[int(s8Type)], "r"))) return -1;
    each_entry(FileFd, s8Type, [&](VX_INT32 n, const char *ps8Line, size_t len) {
        if (n >= s32StartNum + VX_GUI_PAGE_FILES) return false;
        if (n >= s32StartNum) {
            memcpy(as8ArrName[n - s32StartNum], ps8Line, len);
            as8ArrName[n - s32StartNum][len] = '\0';
        }
        return true;
    });
    close_listing();
    return 0;
}

VX_INT32 Vx_Storage_ThumbFile(VX_INT8 s8Type, const VX_INT8 *ps8RootName, VX_INT8 as8ArrName[][VX_GUI_PATH_LEN],
                              VX_INT8 as8ThumbName[][VX_GUI_PATH_LEN]) {
    if (!valid_type(s8Type) || !ps8RootName || !as8ArrName || !as8ThumbName) return -1;
    const size_t rootLen = strlen(ps8RootName);
    for (int i = 0; i < VX_GUI_PAGE_FILES; ++i) {
        const char *ps8Slot = as8ArrName[i];
        memset(as8ThumbName[i], 0, VX_GUI_PATH_LEN);
        const size_t len = strnlen(ps8Slot, VX_GUI_PATH_LEN);
        // An empty slot, or one not below this root, has no thumbnail.
        if (len == VX_GUI_PATH_LEN || len <= rootLen + 1 || memcmp(ps8Slot, ps8RootName, rootLen) != 0 ||
            ps8Slot[rootLen] != '/')
            continue;
        const char *ps8Entry = ps8Slot + rootLen + 1;  // folder/name
        const int s32Cut = int(strlen(ps8Entry)) - 4;
        if (s8Type == 0)
            put(as8ThumbName[i], VX_GUI_PATH_LEN, "%s/.%s", ps8RootName, ps8Entry);
        else  // the video's name with ".jpg" for ".mp4"
            put(as8ThumbName[i], VX_GUI_PATH_LEN, "%s/.%.*s.jpg", ps8RootName, std::max(s32Cut, 0), ps8Entry);
    }
    return 0;
}

VX_INT32 Vx_Storage_DeleteFile(VX_INT8, const VX_INT8 *ps8FileName) {
    if (!in_store(ps8FileName)) {
        printf("\n Delete %s refused: not a stored file \n", ps8FileName ? ps8FileName : "(null)");
        return -1;
    }
    if (port_unlink(ps8FileName) == 0 || errno == ENOENT) return 0;
    printf("\n Delete %s fail: %s \n", ps8FileName, strerror(errno));
    return -1;
}

VX_INT32 Vx_Storage_CopyFile(VX_INT8 s8Type, const VX_INT8 *ps8CopyName, VX_BOOL bLoadThumb) {
    if (!in_store(ps8CopyName)) return -1;
    if (bLoadThumb == 1) BLoadThumb = 1;
    char as8Root[kRootLen], as8Dir[kNameLen], as8File[kNameLen];
    const VX_INT32 s32Ret = Vx_Storage_FileName(s8Type, as8Root, as8Dir, as8File);
    BLoadThumb = 0;
    char as8Target[VX_GUI_PATH_LEN];
    if (s32Ret != 0 || !put(as8Target, sizeof as8Target, "%s/%s/%s", as8Root, as8Dir, as8File)) return -1;
    return copy_file(ps8CopyName, as8Target) ? 0 : -1;
}

VX_VOID MiniguiTest::Vx_Get_File(int play) {
    FileCount = 0;
    memset(TotalPath, 0, sizeof TotalPath);
    memset(ThumbPath, 0, sizeof ThumbPath);
    char as8Root[kRootLen] = "";
    if (Vx_Storage_ChooseRoot(VX_INT8(play), VX_INT8(Memory), as8Root) == 0 &&
        Vx_Storage_GetCount(VX_INT8(play), as8Root, &FileCount) == 0) {
        Vx_Storage_ArrayFile(VX_INT8(play), as8Root, TotalPath, BeginCount);
        Vx_Storage_ThumbFile(VX_INT8(play), as8Root, TotalPath, ThumbPath);
    } else {
        FileCount = 0;
        close_listing();
    }
    ThmPageCount = FileCount / VX_GUI_PAGE_FILES;
    printf("\n RootName = %s, FileCount = %d, BeginCount = %d\n", as8Root, FileCount, BeginCount);
}

VX_INT32 Vx_Get_AllFile(int) {
    Vx_Free_AllFile();
    const VX_INT32 s32Size = std::max(FileCount, 0);
    AllTotal_Buffer = static_cast<VX_INT8 **>(calloc(size_t(s32Size) + 1, sizeof(VX_INT8 *)));
    AllThumb_Buffer = static_cast<VX_INT8 **>(calloc(size_t(s32Size) + 1, sizeof(VX_INT8 *)));
    AllFileNum = s32Size;  // rows not allocated stay null: freeing them is harmless
    bool bOk = AllTotal_Buffer && AllThumb_Buffer;
    for (VX_INT32 i = 0; bOk && i < s32Size; ++i) {
        AllTotal_Buffer[i] = static_cast<VX_INT8 *>(calloc(1, VX_GUI_PATH_LEN));
        AllThumb_Buffer[i] = static_cast<VX_INT8 *>(calloc(1, VX_GUI_PATH_LEN));
        bOk = AllTotal_Buffer[i] && AllThumb_Buffer[i];
    }
    if (!bOk) {
        Vx_Free_AllFile();
        return -1;
    }
    const VX_INT32 s32Begin = BeginCount;
    // Each page re-reads the listing: it may have grown or shrunk meanwhile,
    // so the pages run to the buffers' size and no further.
    for (VX_INT32 p = 0; p * VX_GUI_PAGE_FILES < s32Size; ++p) {
        BeginCount = p * VX_GUI_PAGE_FILES;
        MiniguiTest::Vx_Get_File(Play_Thumbnail);
        for (VX_INT32 j = 0; j < VX_GUI_PAGE_FILES && BeginCount + j < s32Size && BeginCount + j < FileCount; ++j) {
            memcpy(AllTotal_Buffer[BeginCount + j], TotalPath[j], VX_GUI_PATH_LEN);
            memcpy(AllThumb_Buffer[BeginCount + j], ThumbPath[j], VX_GUI_PATH_LEN);
        }
    }
    BeginCount = s32Begin;
    MiniguiTest::Vx_Get_File(Play_Thumbnail);
    CheckAllFree = 1;
    return 0;
}

VX_VOID Vx_Free_AllFile(VX_VOID) {
    free_rows(AllTotal_Buffer);
    free_rows(AllThumb_Buffer);
    AllFileNum = 0;
    CheckAllFree = 0;
}

VX_INT32 Vx_Decode_Getsize(int memory, const VX_INT8 *filename) {
    struct stat st;
    const VX_INT64 s64Size = filename && port_stat(filename, &st) == 0 ? VX_INT64(st.st_size) : 0;
    int (*query)(VX_MMC_MEM_S *) = nullptr;
    const char *ps8Name = nullptr;
    switch (memory) {
    case 0:
        query = Vx_UDISK_Get_Info;
        ps8Name = "UDISK";
        break;
    case 1:
        query = Vx_Mmc_Get_Info;
        ps8Name = "SD card";
        break;
    case 2:
        query = Vx_Usb_Get_Info;
        ps8Name = "USB drive";
        break;
    default:
        return 1;
    }
    VX_MMC_MEM_S stInfo;
    memset(&stInfo, 0, sizeof stInfo);
    // An unreadable medium counts as full, never as the room it had at the last query.
    if (query(&stInfo) != 0) {
        printf("\n %s abnormal state \n", ps8Name);
        return 0;
    }
    if (stInfo.s32Available <= kMinRoomKb) {
        printf("\n %s available size < 10M \n", ps8Name);
        return 0;
    }
    if (VX_INT64(stInfo.s32Available) >= s64Size / 1024) return 1;
    printf("\n File size overflow, %s residual capacity is %lld B, but file size is %lld B \n", ps8Name,
           (long long)stInfo.s32Available * 1024, (long long)s64Size);
    return 0;
}

VX_VOID Vx_Files_ResetState(VX_VOID) {
    Vx_Free_AllFile();
    close_listing();
    BeginCount = ThmPageCount = BLoadThumb = bCopyMode = 0;
    memset(TotalPath, 0, sizeof TotalPath);
}
