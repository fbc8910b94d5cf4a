/* A C program on the installed control, built with nothing but pkg-config: it registers the
 * control, creates it by ProgID, lists the internal memory of the player PLYRLINK_DEVICE names
 * and prints the model that listing found. Exits 1 when the player could not be listed. */

#include <stdio.h>
#include <string.h>

#include "plyrlink.h"
#include "plyrlink_members.h"

static const char kProgId[] = "PLYRLINK.PlyrlinkCtrl.1";

/* Calls a member without arguments; 1 when the call went through. */
static int call(plyrlink_control* control, int32_t dispid, int32_t kind, plyrlink_variant* result) {
  memset(result, 0, sizeof *result);
  return plyrlink_invoke(control, dispid, kind, NULL, 0, result) == PLYRLINK_OK;
}

static int listAndPrintModel(plyrlink_control* control) {
  plyrlink_variant listed;
  if (!call(control, PLYRLINK_DISPID_RefreshInternalMemory, PLYRLINK_METHOD, &listed) ||
      listed.type != PLYRLINK_VT_BOOL || !listed.i4) {
    fprintf(stderr, "list_player: the player was not listed\n");
    return 0;
  }
  plyrlink_variant model;
  if (!call(control, PLYRLINK_DISPID_PlayerModel, PLYRLINK_PROPERTYGET, &model) ||
      model.type != PLYRLINK_VT_STRING || !model.str) {
    fprintf(stderr, "list_player: no model after the listing\n");
    return 0;
  }
  printf("%s\n", model.str);
  return 1;
}

int main(void) {
  if (DllRegisterServer() != PLYRLINK_S_OK) {
    fprintf(stderr, "list_player: the control could not be registered\n");
    return 1;
  }
  plyrlink_control* control = NULL;
  const int32_t created = plyrlink_create(kProgId, &control);
  int ok = 0;
  if (created == PLYRLINK_OK) {
    ok = listAndPrintModel(control);
    plyrlink_release(control);
  } else {
    fprintf(stderr, "list_player: %s was not created (%d)\n", kProgId, (int)created);
  }
  DllUnregisterServer();
  return ok ? 0 : 1;
}
