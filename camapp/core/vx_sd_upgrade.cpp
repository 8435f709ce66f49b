/*
 * Brings image files from the SD card onto the board's partitions and then reboots. Vx_Sd_Upgrade
 * collects the images that exist, has verified load each one into memory and check it, and hands
 * those same buffers to write_partition. The lists found and data run in parallel, so entry i of
 * both means the same image. Once an image has been found, each refusal goes through fail, which
 * sets the flags, LEDs and icon and passes the result code back.
 */
#include "vx_sd_upgrade.h"

#include <errno.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "port_clock.h"
#include "port_dev.h"
#include "port_path.h"
#include "port_shell.h"
#include "vx_gpio.h"
#include "vx_gui_send.h"
#include "vx_system_state.h"

namespace {

struct Image {
    const char *pszFile;       // on the SD card
    const char *pszPartition;  // target
    unsigned long ulPauseUs;   // before the next copy
};

// Written in this order: application data, boot, root file system.
const Image kImages[] = {
    {"/mnt/mmc/app_data.ext4.fex", "/dev/by-name/app_data", 200},
    {"/mnt/mmc/uImage", "/dev/by-name/boot", 2000},
    {"/mnt/mmc/rootfs.img", "/dev/by-name/rootfs", 0},
};
const size_t kSignatureLen = 64;

using PKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// A stat error counts as absent, and so does a directory or device node of that name.
bool present(const char *pszPath) {
    struct stat st;
    return port_stat(pszPath, &st) == 0 && S_ISREG(st.st_mode);
}

bool read_whole(const std::string &path, std::vector<unsigned char> *pData) {
    FILE *fp = port_fopen(path.c_str(), "rb");
    if (fp == NULL) return false;
    pData->clear();
    unsigned char buf[65536];
    // fread returns 0 both at the end of the file and on an error, so ferror below tells the two
    // apart. An empty file succeeds with an empty vector.
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0) pData->insert(pData->end(), buf, buf + n);
    bool ok = !ferror(fp);
    fclose(fp);
    return ok;
}

PKey load_key(VX_VOID) {
    PKey key(NULL, EVP_PKEY_free);
    FILE *fp = port_fopen(VX_UPGRADE_KEY_PATH, "r");
    if (fp == NULL) return key;
    key.reset(PEM_read_PUBKEY(fp, NULL, NULL, NULL));
    fclose(fp);
    // PEM_read_PUBKEY accepts other key types too, such as RSA. They are dropped here, so the
    // caller sees an empty pointer just as it does for a missing file.
    if (key && EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) key.reset();
    return key;
}

// Reads the image once into pData; true when its signature verifies.
bool verified(EVP_PKEY *pKey, const char *pszFile, std::vector<unsigned char> *pData) {
    std::vector<unsigned char> sig;
    if (!read_whole(pszFile, pData) || !read_whole(std::string(pszFile) + ".sig", &sig)) return false;
    if (sig.size() != kSignatureLen) return false;
    MdCtx ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 does its own hashing, so no digest is named and the whole message goes in with one
    // call, which is why the image is held in memory. Only 1 means a match: a mismatch gives 0 and
    // other errors may be negative.
    return ctx && EVP_DigestVerifyInit(ctx.get(), NULL, NULL, NULL, pKey) == 1 &&
           EVP_DigestVerify(ctx.get(), sig.data(), sig.size(), pData->data(), pData->size()) == 1;
}

// Writes the verified bytes themselves: the card may have changed since they
// were read, so it is not read again.
bool write_partition(const char *pszPartition, const std::vector<unsigned char> &data) {
    int fd = port_open(pszPartition, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t done = 0;
    // A write may take fewer bytes than asked. With 1000 bytes and a first write of 600, the next
    // one asks for 400 from offset 600.
    while (done < data.size()) {
        ssize_t n = port_write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    // fsync brings out device errors that the buffered writes did not report.
    bool ok = done == data.size() && port_fsync(fd) == 0;
    // The close stands first so that the descriptor is released even when ok is already false.
    return port_close(fd) == 0 && ok;
}

bool run(const std::string &cmd) {
    int st = port_system(cmd.c_str());
    return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

VX_UPGRADE_RESULT_E fail(VX_UPGRADE_RESULT_E eResult, const char *pszWhy) {
    printf("sd upgrade refused: %s\n", pszWhy);
    g_stSystemState.bSdUpgrade = 0;  // stops the blink
    Vx_State_SetLed(0, VX_FALSE);
    Vx_State_SetLed(1, VX_FALSE);
    Vx_State_SetLed(VX_LED_MIRACAST_ERR, VX_TRUE);  // the error LED
    // The calls above only edit the stored byte, which is handed over here once complete: 0x01
    // (standby) has become 0x08.
    Vx_Led_System_State(g_stSystemState.u8LedState);
    VX_Set_ErrorIcon(VX_UPGRADE_ERROR_ICON);
    return eResult;
}

}  // namespace

VX_UPGRADE_RESULT_E Vx_Sd_Upgrade(VX_VOID) {
    std::vector<const Image *> found;
    for (const Image &img : kImages)
        if (present(img.pszFile)) found.push_back(&img);
    if (found.empty()) {
        printf("there is no upgradedata,then no use\n");
        // An empty card is no error, so only the flag is cleared and the LEDs and icon stay
        // untouched.
        g_stSystemState.bSdUpgrade = 0;
        return VX_UPGRADE_NO_IMAGE;
    }

    // Every image is checked before the first one is written, so a bad card
    // leaves the camera as it was.
    PKey key = load_key();
    if (!key) return fail(VX_UPGRADE_NO_KEY, "no update key installed");
    std::vector<std::vector<unsigned char>> data(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        if (!verified(key.get(), found[i]->pszFile, &data[i])) return fail(VX_UPGRADE_BAD_IMAGE, found[i]->pszFile);

    for (size_t i = 0; i < found.size(); ++i) {
        if (!write_partition(found[i]->pszPartition, data[i]))
            return fail(VX_UPGRADE_COPY_FAILED, found[i]->pszPartition);
        if (found[i]->ulPauseUs) port_usleep(found[i]->ulPauseUs);
    }
    port_system("rm /etc/mac_attr.ini -rf");  // the new system makes it afresh
    // Runs before the reboot, and its failure counts as a failed copy, so the reboot is not
    // reached.
    if (!run("sync")) return fail(VX_UPGRADE_COPY_FAILED, "sync");
    port_usleep(2000);
    port_system("reboot");
    return VX_UPGRADE_DONE;
}
