// Prints, in the order the X server takes them from all its clients, the events sent
// to windows and the windows destroyed, until it is stopped:
//   "send <window> <message type>" (a client message) or "send <window> event <type>",
//   "destroy <window>".
// It prints "recording" once the server records. For the tests of a window's last
// moments: what reached it, and whether anything came after it was gone.
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <cstdio>

namespace {

Display* names = nullptr;  // a second connection: the recording one is busy in the loop

void take(XPointer, XRecordInterceptData* data) {
  if (data->category == XRecordStartOfData) std::printf("recording\n");
  if (data->category == XRecordFromClient && data->data_len * 4 >= sizeof(xReq)) {
    const auto* request = reinterpret_cast<const xReq*>(data->data);
    if (request->reqType == X_SendEvent && data->data_len * 4 >= sizeof(xSendEventReq)) {
      const auto* send = reinterpret_cast<const xSendEventReq*>(data->data);
      const int type = send->event.u.u.type & 0x7f;
      if (type == ClientMessage) {
        char* name = XGetAtomName(names, send->event.u.clientMessage.u.l.type);
        std::printf("send 0x%lx %s\n", static_cast<unsigned long>(send->destination), name ? name : "?");
        if (name) XFree(name);
      } else {
        std::printf("send 0x%lx event %d\n", static_cast<unsigned long>(send->destination), type);
      }
    } else if (request->reqType == X_DestroyWindow && data->data_len * 4 >= sizeof(xResourceReq)) {
      std::printf("destroy 0x%lx\n", static_cast<unsigned long>(reinterpret_cast<const xResourceReq*>(data->data)->id));
    }
  }
  std::fflush(stdout);
  XRecordFreeData(data);
}

}  // namespace

int main() {
  names = XOpenDisplay(nullptr);
  Display* recording = XOpenDisplay(nullptr);
  int major = 0, minor = 0;
  if (!names || !recording || !XRecordQueryVersion(names, &major, &minor)) {
    std::fprintf(stderr, "x_requests: no display with the RECORD extension\n");
    return 1;
  }
  XRecordRange* ranges[2] = {XRecordAllocRange(), XRecordAllocRange()};
  ranges[0]->core_requests = {X_SendEvent, X_SendEvent};
  ranges[1]->core_requests = {X_DestroyWindow, X_DestroyWindow};
  XRecordClientSpec clients = XRecordAllClients;
  XRecordContext context = XRecordCreateContext(names, 0, &clients, 1, ranges, 2);
  XSync(names, False);
  if (!context || !XRecordEnableContext(recording, context, take, nullptr)) {
    std::fprintf(stderr, "x_requests: the server does not record\n");
    return 1;
  }
  return 0;
}
