/*
 * Runs the storage media by handing fixed command lines to the board shell and turning each exit
 * status into a result, while single files are removed and listed through direct file calls. The
 * information functions test presence, then mount, and then pass one df line to the shared parser,
 * which fills the caller's record. Formatting and deleting test presence first as well, and
 * formatting goes on to unmount, make the file system and mount again in that order. No state is
 * kept here between calls, so each answer reflects the board at that moment.
 */
#include "vx_mmc.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <cjson/cJSON.h>

#include "port_path.h"
#include "port_shell.h"

namespace {

const char kVideoDir[] = "/mnt/mmc/Video";
const char kPictureDir[] = "/mnt/mmc/Picture";

// 1 when the command's status is 0.
int check(const char* ps8Cmd) { return port_system(ps8Cmd) == 0 ? 1 : 0; }

// A check's result, as a condition; a failed one prints the message.
bool checked(int s32Result, const char* ps8Msg) {
    if (s32Result == 0) printf("%s\n", ps8Msg);
    return s32Result != 0;
}

// One df line: device, size, used, available, use%, mount point; runs of
// spaces count as one, and a missing column leaves its field as it was.
void parse_df_line(char* ps8Line, VX_MMC_MEM_S* pstMem) {
    char* ps8Save = NULL;
    int s32Index = 0;
    for (char* ps8Tok = strtok_r(ps8Line, " ", &ps8Save); ps8Tok; ps8Tok = strtok_r(NULL, " ", &ps8Save)) {
        switch (++s32Index) {
        case 1:
            snprintf(pstMem->s8FileSystem, sizeof pstMem->s8FileSystem, "%s", ps8Tok);
            break;
        case 2:
            pstMem->s32Size = atoi(ps8Tok);
            break;
        case 3:
            pstMem->s32Used = atoi(ps8Tok);
            break;
        case 4:
            pstMem->s32Available = atoi(ps8Tok);
            break;
        case 5:
            pstMem->s32Percent = atoi(ps8Tok);
            break;
        case 6:
            snprintf(reinterpret_cast<char*>(pstMem->as32MountOn), sizeof pstMem->as32MountOn, "%s", ps8Tok);
            break;
        default:
            break;
        }
    }
}

// Success comes back even when df cannot be started or prints nothing; the size fields then keep
// what the caller put there. Only the first line is parsed, and at most 127 characters of it.
int fill_from_df(VX_MMC_MEM_S* pstMem, const char* ps8Cmd, const char* ps8StartErr) {
    FILE* fp = port_popen(ps8Cmd, "r");
    if (!fp) {
        if (ps8StartErr) printf("%s", ps8StartErr);
        return VX_SUCCESS;
    }
    char as8Line[128] = {0};
    if (fgets(as8Line, sizeof as8Line, fp)) parse_df_line(as8Line, pstMem);
    port_pclose(fp);
    return VX_SUCCESS;
}

// rm -rf of one board path, without a shell.
int remove_tree(const char* ps8Path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a link is unlinked itself and its target stays. A
    // path that does not exist counts as removed, which lets a caller try the same name in several
    // folders.
    if (port_lstat(ps8Path, &st) != 0) return errno == ENOENT ? 0 : -1;
    if (!S_ISDIR(st.st_mode)) return port_unlink(ps8Path);
    DIR* pDir = port_opendir(ps8Path);
    if (!pDir) return -1;
    int s32Ret = 0;
    while (struct dirent* pEnt = readdir(pDir)) {
        if (!strcmp(pEnt->d_name, ".") || !strcmp(pEnt->d_name, "..")) continue;
        char as8Child[1024];
        // The length test comes first, so a child path that was cut short is never passed on for
        // removal. A failed child is remembered in the result, but the loop still removes the
        // remaining ones.
        if (snprintf(as8Child, sizeof as8Child, "%s/%s", ps8Path, pEnt->d_name) >= (int)sizeof as8Child ||
            remove_tree(as8Child) != 0)
            s32Ret = -1;
    }
    closedir(pDir);
    return port_rmdir(ps8Path) == 0 ? s32Ret : -1;
}

int delete_entry(const char* ps8Dir, const char* ps8Name) {
    char as8Path[512];
    int s32Len = snprintf(as8Path, sizeof as8Path, "%s/%s", ps8Dir, ps8Name);
    // A name that leaves the folder (or does not fit) is refused like a failed removal.
    bool bPlainName = ps8Name[0] && strchr(ps8Name, '/') == NULL && strcmp(ps8Name, ".") && strcmp(ps8Name, "..");
    // snprintf returns the length the full path needs, so 512 or more means it was cut. Both tests
    // stand before the removal: an empty name, for example, would otherwise address the whole
    // folder.
    if (!bPlainName || s32Len >= (int)sizeof as8Path || remove_tree(as8Path) != 0) {
        printf("Error: rm -rf %s/%s\n", ps8Dir, ps8Name);
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

// Adds {"filename": name} for every regular file of the folder to the array.
bool list_files(const char* ps8Dir, cJSON* pArray) {
    DIR* pDir = port_opendir(ps8Dir);
    if (!pDir) {
        // The card may lack a folder; the list stays empty rather than ending the program.
        perror("Open dir error...");
        return true;
    }
    bool bOk = true;
    while (struct dirent* pEnt = readdir(pDir)) {
        if (!strcmp(pEnt->d_name, ".") || !strcmp(pEnt->d_name, "..")) continue;
        char as8Path[1024];
        struct stat st;
        if (snprintf(as8Path, sizeof as8Path, "%s/%s", ps8Dir, pEnt->d_name) >= (int)sizeof as8Path ||
            port_stat(as8Path, &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        cJSON* pItem = cJSON_CreateObject();
        if (!pItem || !cJSON_AddStringToObject(pItem, "filename", pEnt->d_name)) {
            // The item is not yet in the array, so it has to be freed here; deleting null does
            // nothing.
            cJSON_Delete(pItem);
            bOk = false;
            break;
        }
        cJSON_AddItemToArray(pArray, pItem);
    }
    closedir(pDir);
    return bOk;
}

}  // namespace

// With -w the name must stand as a whole word, so the partition node mmcblk1p1 alone does not
// count as a card.
int Vx_Mmc_Check_Connect(void) { return check("ls /dev | grep -w \"mmcblk1\" >> /dev/null"); }

// Matches without -w, since the mount table names the partition, /dev/mmcblk1p1, and not the bare
// disk.
int Vx_Mmc_Check_Mount(void) { return check("cat /proc/mounts | grep \"/dev/mmcblk1\" >> /dev/null"); }

int Vx_Usb_Check_Connect(void) { return check("ls /dev | grep -w \"udisk1110p1\" >> /dev/null"); }

int Vx_Usb_Check_Mount(void) {
    if (check("cat /proc/mounts | grep \"/mnt/usb\" >> /dev/null")) return 1;
    printf("usb doesn't mount\n");
    return 0;
}

// Returns 1 when the pin's data reads 1. The commands are chained, so the pin is read only after
// the selection and the input setting were accepted.
int Vx_Mmc_Write_Protected(void) {
    // The pin is set to input on every read.
    return check(
        "cd /proc/sys/debug/sunxi_pinctrl && echo pio > dev_name && echo PB2 > sunxi_pin && "
        "echo PB2 0 > function && cat sunxi_pin_configure | grep \"data: 1\" >> /dev/null");
}

int Vx_Mmc_Mount(void) {
    int s32Status = port_system("mount -t vfat /dev/mmcblk1p1 /mnt/mmc");
    if (s32Status != 0) printf("mmc mount err!\n");
    return s32Status;
}

int Vx_Mmc_UMount(void) {
    // A card that is not mounted is already in the wanted state, which lets formatting go on with
    // one.
    if (Vx_Mmc_Check_Mount() != 1) return 0;
    if (port_system("sync") != 0) {
        printf("mmc sync err!\n");
        return VX_FAILURE;
    }
    // The lazy unmount detaches the folder at once even while files are open, so the sync has to
    // come before it.
    int s32Status = port_system("umount -l /mnt/mmc");
    if (s32Status != 0) printf("mmc mount err!\n");
    return s32Status;
}

int Vx_Mmc_Mkdir(void) {
    if (port_system("sh /mnt/app_data/check_dir.sh") != 0) {
        printf("Error: mmc mkdir!\n");
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

// Erases the card. The result of the first removal is ignored because mkdosfs wipes the partition
// anyway, but every later step must succeed before the next one runs. The folder script follows
// the mount because the new file system starts out empty.
int Vx_Mmc_Format(void) {
    if (!checked(Vx_Mmc_Check_Connect(), "Make sure mmc connected.")) return VX_FAILURE;
    port_system("rm -rf /mnt/mmc/*");
    if (Vx_Mmc_UMount() != 0) return VX_FAILURE;
    if (port_system("mkdosfs -F 32 /dev/mmcblk1p1") != 0) {
        printf("format mmc err\n");
        return VX_FAILURE;
    }
    if (Vx_Mmc_Mount() != 0) return VX_FAILURE;
    if (Vx_Mmc_Mkdir() != 0) return VX_FAILURE;
    port_system("sync");
    return VX_SUCCESS;
}

int Vx_Usb_Format(void) {
    static const struct {
        const char* ps8Cmd;
        const char* ps8Err;
    } astSteps[] = {
        {"rm -rf /mnt/usb/*", "rm usb err"},
        {"umount -l /mnt/usb", "umount usb err"},
        {"mkdosfs -F 32 /dev/udisk1110p1", "format usb err"},
        {"mount -t vfat /dev/udisk1110p1 /mnt/usb", "mount usb err"},
    };
    if (!checked(Vx_Usb_Check_Connect(), "Make sure usb connected.")) return VX_FAILURE;
    // The first failing step ends the run and the later ones are not tried. A stick that is not
    // mounted therefore stops at the umount step, before anything is formatted.
    for (const auto& stStep : astSteps) {
        if (port_system(stStep.ps8Cmd) != 0) {
            printf("%s\n", stStep.ps8Err);
            return VX_FAILURE;
        }
    }
    port_system("sync");
    return VX_SUCCESS;
}

int Vx_Mmc_Get_Info(VX_MMC_MEM_S* pstMem) {
    if (!pstMem) return VX_FAILURE;
    if (!checked(Vx_Mmc_Check_Connect(), "Make sure mmc connected.")) return VX_FAILURE;
    // Each flag is set as soon as its check passes, so after a failure the record still shows how
    // far it got. Flags are never cleared here; a reused record must be cleared by the caller.
    pstMem->bConncted = VX_TRUE;
    if (!checked(Vx_Mmc_Check_Mount(), "Make sure mmc mount.")) return VX_FAILURE;
    pstMem->bMounted = VX_TRUE;
    return fill_from_df(pstMem, "df | grep \"mmcblk1\"", NULL);
}

int Vx_Usb_Get_Info(VX_MMC_MEM_S* pstMem) {
    if (!pstMem) return VX_FAILURE;
    if (!checked(Vx_Usb_Check_Connect(), "Make sure usb connected.")) return VX_FAILURE;
    pstMem->bConncted = VX_TRUE;
    if (Vx_Usb_Check_Mount() == 0) return VX_FAILURE;
    pstMem->bMounted = VX_TRUE;
    return fill_from_df(pstMem, "df /dev/udisk1110p1 | grep \"/mnt/usb\"", "open udisk1110p1 null\n");
}

// Makes no presence or mount check: both flags are set outright, and only the df columns depend on
// what is found.
int Vx_UDISK_Get_Info(VX_MMC_MEM_S* pstMem) {
    if (!pstMem) return VX_FAILURE;
    pstMem->bConncted = VX_TRUE;
    pstMem->bMounted = VX_TRUE;
    // The blank keeps partitions whose names merely begin with mmcblk0p1 out.
    return fill_from_df(pstMem, "df | grep \"mmcblk0p1 \"", NULL);
}

int Vx_Mmc_Init(void) {
    if (Vx_Mmc_Mkdir() != 0) return VX_FAILURE;
    if (Vx_Mmc_Mount() != 0) {
        printf("Error: mmc mount!\r");
        return VX_FAILURE;
    }
    // The script runs a second time because the mount hides whatever the first run made below the
    // mount point.
    return Vx_Mmc_Mkdir() == 0 ? VX_SUCCESS : VX_FAILURE;
}

int Vx_Mmc_Destroy(void) {
    if (!checked(Vx_Mmc_Check_Connect(), "Make sure mmc connected.")) return VX_FAILURE;
    return Vx_Mmc_UMount() == 0 ? VX_SUCCESS : VX_FAILURE;
}

int Vx_Mmc_DeleFile(const char* ps8FileName) {
    if (!checked(Vx_Mmc_Check_Connect(), "Make sure mmc connected.") ||
        !checked(Vx_Mmc_Check_Mount(), "Make sure mmc mount."))
        return VX_FAILURE;
    if (ps8FileName) {
        // The name is removed as it stands, never read by a shell.
        if (delete_entry(kVideoDir, ps8FileName) != 0) return VX_FAILURE;
        // Reached only when the video folder gave no error. A name present in just one of the
        // folders still succeeds, since a missing entry counts as removed.
        return delete_entry(kPictureDir, ps8FileName);
    }
    // The && keeps rm from running in some other directory when the folder cannot be entered.
    if (port_system("cd /mnt/mmc/Video && rm -rf *") == -1) {
        printf("Error: rm -rf %s\n", kVideoDir);
        return VX_FAILURE;
    }
    if (port_system("cd /mnt/mmc/Picture && rm -rf *") == -1) {
        printf("Error: rm -rf %s\n", kPictureDir);
        return VX_FAILURE;
    }
    return VX_SUCCESS;
}

char* Vx_Mmc_GetFileList(void) {
    cJSON* pRoot = cJSON_CreateObject();
    cJSON* pVideo = cJSON_AddArrayToObject(pRoot, "Video");
    cJSON* pPicture = cJSON_AddArrayToObject(pRoot, "Picture");
    // Adding an array to a null root yields null, so one test covers all three allocations. The
    // root owns both arrays, and deleting it frees them.
    if (!pRoot || !pVideo || !pPicture) {
        cJSON_Delete(pRoot);
        return NULL;
    }
    // Without a mounted card the lists are not filled, and the result is {"Video":[],"Picture":[]}
    // rather than null.
    if (Vx_Mmc_Check_Connect() && Vx_Mmc_Check_Mount() &&
        (!list_files(kVideoDir, pVideo) || !list_files(kPictureDir, pPicture))) {
        cJSON_Delete(pRoot);
        return NULL;
    }
    char* ps8Text = cJSON_PrintUnformatted(pRoot);
    cJSON_Delete(pRoot);
    return ps8Text;
}
