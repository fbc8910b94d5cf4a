/* A container in C that uses the control from several threads at once, through plyrlink.h only:
 * an upload on one thread while another presses Stop and lowers Retry, a second control listing
 * on a third thread, each control's events checked to be its own, and a handler that unadvises
 * another callback. PLYRLINK_DEVICE names the simulated player; argv[1] is a scratch folder. */

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "plyrlink.h"
#include "plyrlink_members.h"

enum { kEventKinds = 9, kUploadBytes = 8 << 20 };

static int failures;

static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "FAILED: %s\n", what);
    ++failures;
  }
}

/* What one callback saw: counts by event, the threads that fired, the "Broken by user" texts. */
typedef struct Seen {
  pthread_mutex_t lock;
  pthread_cond_t changed;
  int counts[kEventKinds];
  int otherThreads; /* events fired on a thread other than the expected one */
  pthread_t expected;
  int brokenByUser;
  /* A handler that unadvises: this control's cookie to remove on the first event. */
  plyrlink_control* control;
  int32_t unadviseCookie;
} Seen;

static void initSeen(Seen* s) {
  memset(s, 0, sizeof *s);
  pthread_mutex_init(&s->lock, NULL);
  pthread_cond_init(&s->changed, NULL);
}

/* Waits up to a minute for the first event of a kind; true when it came. */
static int awaitEvent(Seen* s, int event) {
  struct timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 60;
  pthread_mutex_lock(&s->lock);
  int timedOut = 0;
  while (s->counts[event] == 0 && !timedOut)
    timedOut = pthread_cond_timedwait(&s->changed, &s->lock, &until) != 0;
  const int came = s->counts[event] > 0;
  pthread_mutex_unlock(&s->lock);
  return came;
}

static void expectThread(Seen* s, pthread_t thread) {
  pthread_mutex_lock(&s->lock);
  s->expected = thread;
  pthread_mutex_unlock(&s->lock);
}

static int seenCount(Seen* s, int event) {
  pthread_mutex_lock(&s->lock);
  const int n = s->counts[event];
  pthread_mutex_unlock(&s->lock);
  return n;
}

static void onEvent(void* context, int32_t dispid, const plyrlink_variant* args, uint32_t count) {
  Seen* s = context;
  int32_t unadvise = 0;
  pthread_mutex_lock(&s->lock);
  if (dispid > 0 && dispid < kEventKinds) ++s->counts[dispid];
  if (!pthread_equal(s->expected, pthread_self())) ++s->otherThreads;
  /* Read the string arguments as a script host would. */
  if (dispid == PLYRLINK_EVENT_OnMessage && count == 1 && args[0].str &&
      strcmp(args[0].str, "Broken by user") == 0)
    ++s->brokenByUser;
  pthread_cond_broadcast(&s->changed);
  if (s->unadviseCookie) {
    unadvise = s->unadviseCookie;
    s->unadviseCookie = 0;
  }
  pthread_mutex_unlock(&s->lock);
  if (unadvise)
    check(plyrlink_unadvise(s->control, unadvise) == PLYRLINK_OK, "unadvise in handler");
}

static void ignoreMessage(void* context, const char* text, const char* caption) {
  (void)context;
  (void)text;
  (void)caption;
}

static plyrlink_variant text(const char* s) {
  plyrlink_variant v = {0};
  v.type = PLYRLINK_VT_STRING;
  v.str = s;
  return v;
}

static int callBool(plyrlink_control* c, int32_t dispid, plyrlink_variant* args, uint32_t n) {
  plyrlink_variant result = {0};
  const int32_t status = plyrlink_invoke(c, dispid, PLYRLINK_METHOD, args, n, &result);
  return status == PLYRLINK_OK && result.type == PLYRLINK_VT_BOOL ? result.i4 : -1;
}

static void putI4(plyrlink_control* c, int32_t dispid, int32_t value) {
  plyrlink_variant v = {0};
  v.type = PLYRLINK_VT_I4;
  v.i4 = value;
  check(plyrlink_invoke(c, dispid, PLYRLINK_PROPERTYPUT, &v, 1, NULL) == PLYRLINK_OK, "put");
}

static int32_t getI4(plyrlink_control* c, int32_t dispid) {
  plyrlink_variant v = {0};
  check(plyrlink_invoke(c, dispid, PLYRLINK_PROPERTYGET, NULL, 0, &v) == PLYRLINK_OK, "get");
  return v.i4;
}

/* A thread starts its call only once the main thread has noted which thread to expect events on. */
static pthread_barrier_t started;

typedef struct Upload {
  plyrlink_control* control;
  const char* source;
  int result;
} Upload;

static void* upload(void* argument) {
  Upload* u = argument;
  pthread_barrier_wait(&started);
  plyrlink_variant args[2] = {text(u->source), text("BIG.MP3")};
  u->result = callBool(u->control, PLYRLINK_DISPID_CopyToInternalMemory, args, 2);
  return NULL;
}

typedef struct Listing {
  plyrlink_control* control;
  int result;
  int files;
} Listing;

static void* listing(void* argument) {
  Listing* l = argument;
  pthread_barrier_wait(&started);
  l->result = callBool(l->control, PLYRLINK_DISPID_RefreshInternalMemory, NULL, 0);
  plyrlink_variant count = {0};
  plyrlink_invoke(l->control, PLYRLINK_DISPID_GetFileCountInInternalMemory, PLYRLINK_METHOD, NULL,
                  0, &count);
  l->files = count.i4;
  return NULL;
}

static int writeSource(const char* path) {
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  for (int i = 0; i < kUploadBytes; ++i) fputc((i * 7 + i / 251) & 0xFF, f);
  return fclose(f) == 0;
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s SCRATCH_FOLDER\n", argv[0]);
    return 2;
  }
  char source[4096];
  snprintf(source, sizeof source, "%s/big.mp3", argv[1]);
  if (!writeSource(source)) {
    fprintf(stderr, "cannot write %s\n", source);
    return 2;
  }

  plyrlink_control* uploader = NULL;
  plyrlink_control* lister = NULL;
  check(plyrlink_create(NULL, &uploader) == PLYRLINK_OK && uploader, "first control");
  check(plyrlink_create(NULL, &lister) == PLYRLINK_OK && lister, "second control");
  if (!uploader || !lister) return 1;
  /* The title-image library is not here; its message box is not what this test is about. */
  plyrlink_set_site(uploader, ignoreMessage, NULL);
  putI4(uploader, PLYRLINK_DISPID_Retry, 3);
  /* The upload checks the room against the last listing. */
  check(callBool(uploader, PLYRLINK_DISPID_RefreshInternalMemory, NULL, 0) == 1, "first listing");

  Seen uploaderSeen, listerSeen, unadvising, unadvised;
  initSeen(&uploaderSeen);
  initSeen(&listerSeen);
  initSeen(&unadvising);
  initSeen(&unadvised);
  int32_t cookie = 0;
  check(plyrlink_advise(uploader, onEvent, &uploaderSeen, &cookie) == PLYRLINK_OK, "advise");
  check(plyrlink_advise(lister, onEvent, &listerSeen, &cookie) == PLYRLINK_OK, "advise");
  /* On the lister, a handler that removes the callback advised after it at its first event. */
  check(plyrlink_advise(lister, onEvent, &unadvising, &cookie) == PLYRLINK_OK, "advise");
  check(plyrlink_advise(lister, onEvent, &unadvised, &cookie) == PLYRLINK_OK, "advise");
  unadvising.control = lister;
  unadvising.unadviseCookie = cookie;

  Upload up = {uploader, source, -2};
  Listing list = {lister, -2, -1};
  pthread_t uploadThread, listThread;
  pthread_barrier_init(&started, NULL, 2);
  pthread_create(&uploadThread, NULL, upload, &up);
  expectThread(&uploaderSeen, uploadThread);
  pthread_barrier_wait(&started);
  check(awaitEvent(&uploaderSeen, PLYRLINK_EVENT_OnSend), "the upload is under way");

  /* The second control's listing waits for its turn on the link while the upload runs. */
  pthread_create(&listThread, NULL, listing, &list);
  expectThread(&listerSeen, listThread);
  expectThread(&unadvising, listThread);
  expectThread(&unadvised, listThread);
  pthread_barrier_wait(&started);

  /* The window thread's Stop: Stop, then Retry lowered, while the upload is still running. */
  check(callBool(uploader, PLYRLINK_DISPID_Stop, NULL, 0) == -1, "Stop is a method without result");
  putI4(uploader, PLYRLINK_DISPID_Retry, 0);
  check(getI4(uploader, PLYRLINK_DISPID_Retry) == 0, "Retry reads back at once");

  pthread_join(uploadThread, NULL);
  pthread_join(listThread, NULL);
  pthread_barrier_destroy(&started);

  check(up.result == 0, "the stopped upload reports failure");
  check(seenCount(&uploaderSeen, PLYRLINK_EVENT_OnStop) == 1, "one OnStop for the upload");
  check(uploaderSeen.brokenByUser == 1, "one \"Broken by user\"");
  check(seenCount(&uploaderSeen, PLYRLINK_EVENT_OnConnected) == 1, "no further attempt");
  check(uploaderSeen.otherThreads == 0, "the upload's events fire on its own thread");

  check(list.result == 1, "the second control lists the internal memory");
  check(list.files == 0, "and finds no file: the stopped upload left none");
  check(seenCount(&listerSeen, PLYRLINK_EVENT_OnConnected) == 1, "the listing's own connect");
  check(seenCount(&listerSeen, PLYRLINK_EVENT_OnSend) == 0, "no upload event on the lister");
  check(seenCount(&listerSeen, PLYRLINK_EVENT_OnStop) == 0, "no OnStop on the lister");
  check(listerSeen.otherThreads == 0, "the listing's events fire on its own thread");
  check(seenCount(&unadvising, PLYRLINK_EVENT_OnConnected) == 1, "the unadvising handler ran");
  int unadvisedTotal = 0;
  for (int e = 0; e < kEventKinds; ++e) unadvisedTotal += seenCount(&unadvised, e);
  check(unadvisedTotal == 0, "a callback unadvised in a handler gets no event");

  plyrlink_release(uploader);
  plyrlink_release(lister);
  check(DllCanUnloadNow() == PLYRLINK_S_OK, "no control left");
  remove(source);
  if (failures == 0) printf("concurrent controls: all checks passed\n");
  return failures ? 1 : 0;
}
