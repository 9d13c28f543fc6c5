/* Preloaded into gauge in the test guest: the kernel release that uname()
 * reports becomes PANEL_VM_KERNEL_RELEASE (a panel kernel's release), so
 * that the program's version gate, which reads the panel kernel's build
 * number from the release, lets it start on the guest's Debian kernel.
 * Everything else uname() reports is the guest's own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/utsname.h>

int uname(struct utsname* pName)
{
    int (*pReal)(struct utsname*) = (int (*)(struct utsname*))dlsym(RTLD_NEXT, "uname");
    if (pReal == NULL) return -1;
    int rc = pReal(pName);
    const char* pcRelease = getenv("PANEL_VM_KERNEL_RELEASE");
    if (rc == 0 && pcRelease != NULL) snprintf(pName->release, sizeof(pName->release), "%s", pcRelease);
    return rc;
}
