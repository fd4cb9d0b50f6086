/*
 * Lists the SMB network through libsmbclient and lets another lister take its place.
 * ListSmbNetResources makes a fresh anonymous context for each call, opens the URL that UrlOf
 * builds from the container, and turns workgroups, servers and shares into entries.
 * ListNetResources uses the lister set by SetNetResourceLister, read under a mutex, or else the
 * SMB one.
 */
#include "NetResources.h"

#include <cerrno>
#include <cstring>
#include <libsmbclient.h>
#include <mutex>

namespace {

constexpr const char* ProviderName = "Microsoft Windows Network";

// Anonymous: no user, no password, no workgroup of our own.
void NoCredentials(SMBCCTX*, const char*, const char*, char* Workgroup, int WorkgroupLength, char* User,
                   int UserLength, char* Password, int PasswordLength)
{
    // Each buffer the library offers is emptied by zeroing its first byte; a null or zero-length
    // buffer is left alone.
    for (const auto& [text, length] : {std::pair{Workgroup, WorkgroupLength}, {User, UserLength}, {Password, PasswordLength}})
        if (text && length > 0)
            text[0] = '\0';
}

// "WORKGROUP" -> smb://WORKGROUP, "\\SERVER\SHARE" -> smb://SERVER/SHARE, none -> smb://
std::string UrlOf(const TNetResource* Container)
{
    if (!Container)
        return "smb://";
    std::string name = Container->RemoteName;
    // Only a leading "\\" is removed, so "\\SERVER\SHARE" becomes "SERVER/SHARE".
    if (name.rfind("\\\\", 0) == 0)
        name.erase(0, 2);
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return "smb://" + name;
}

} // namespace

bool ListSmbNetResources(const TNetResource* Container, std::vector<TNetResource>& Items)
{
    SMBCCTX* context = smbc_new_context();
    if (!context)
        return false;
    smbc_setFunctionAuthDataWithContext(context, NoCredentials);
    smbc_setOptionNoAutoAnonymousLogin(context, false);
    smbc_setOptionUseKerberos(context, false);
    smbc_setOptionUseCCache(context, false);
    if (!smbc_init_context(context)) {
        smbc_free_context(context, 0);
        return false;
    }
    const std::string parent = Container ? Container->RemoteName : "";
    SMBCFILE* folder = smbc_getFunctionOpendir(context)(context, UrlOf(Container).c_str());
    // The listing ends without an entry either way: only errno tells its end from a failure.
    bool complete = false;
    if (folder) {
        const smbc_readdir_fn next = smbc_getFunctionReaddir(context);
        for (;;) {
            // Cleared before each read so that an errno left by an earlier call is not taken for a
            // failure.
            errno = 0;
            const smbc_dirent* entry = next(context, folder);
            if (!entry) {
                complete = errno == 0;
                break;
            }
            TNetResource item;
            item.Provider = ProviderName;
            item.Comment = entry->comment ? entry->comment : "";
            switch (entry->smbc_type) {
            case SMBC_WORKGROUP:
                // Each case replaces the whole item and carries over only the comment read above;
                // LocalName stays empty.
                item = {"", entry->name, item.Comment, ProviderName, ndtDomain, true};
                break;
            case SMBC_SERVER:
                item = {"", std::string("\\\\") + entry->name, item.Comment, ProviderName, ndtServer, true};
                break;
            case SMBC_FILE_SHARE:
            case SMBC_PRINTER_SHARE:
            case SMBC_IPC_SHARE:
                // The container's name, "\" and the share name are joined, so "\\SERVER" and
                // "DOCS" give "\\SERVER\DOCS".
                item = {"", parent + "\\" + entry->name, item.Comment, ProviderName, ndtShare, false};
                break;
            default:
                continue; // files and folders inside a share are not resources of the network
            }
            Items.push_back(std::move(item));
        }
        smbc_getFunctionClosedir(context)(context, folder);
    }
    // Entries already added stay in Items even when the listing fails partway.
    smbc_free_context(context, 1);
    return complete;
}

namespace {

std::mutex listerMutex;
TNetResourceLister lister;

} // namespace

bool ListNetResources(const TNetResource* Container, std::vector<TNetResource>& Items)
{
    TNetResourceLister current;
    {
        std::lock_guard lock(listerMutex);
        // The lister is copied under the lock and called outside it. A long listing then does not
        // hold the mutex, and a lister replaced in the meantime stays alive for this call.
        current = lister;
    }
    return current ? current(Container, Items) : ListSmbNetResources(Container, Items);
}

void SetNetResourceLister(TNetResourceLister Lister)
{
    std::lock_guard lock(listerMutex);
    lister = std::move(Lister);
}
