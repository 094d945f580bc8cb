/* The kernel services and the plug-in interface used from C: a thread started with a stack size
 * posts an event the main thread waits for. */
#include <stdio.h>

#include "bsedos.h"
#include "npapi.h"

static HEV done;

static void worker(void *arg) {
    *(int *)arg = 42;
    DosPostEventSem(done);
}

int main(void) {
    int value = 0;
    NPSavedData saved = {0, NULL};
    NPNetscapeFuncs table = {0};
    table.size = sizeof table;
    if (DosCreateEventSem(NULL, &done, 0, FALSE) != NO_ERROR) return 1;
    int id = _beginthread(worker, NULL, 65536, &value);
    if (id < 0) return 2;
    TID tid = (TID)id;
    if (DosWaitEventSem(done, SEM_INDEFINITE_WAIT) != NO_ERROR) return 3;
    if (DosWaitThread(&tid, DCWW_WAIT) != NO_ERROR) return 4;
    if (DosCloseEventSem(done) != NO_ERROR) return 5;
    if (value != 42 || saved.len != 0 || table.size == 0) return 6;
    puts("ok");
    return 0;
}
