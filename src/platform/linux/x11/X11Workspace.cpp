/*
 * Keeps a picture of the X desktop's managed windows and derives running applications from it by
 * grouping windows by process. Events only mark parts as dirty; refreshDirty() then reads the
 * client list, the changed windows and the active window, and noteChanges() compares the outcome
 * with what was last reported and queues notifications. Queries call refresh() first, so they
 * answer from current state. Activation, hiding and showing are requests to the window manager,
 * and launches are polled by a timer until a window appears or time runs out.
 */
#include "platform/linux/x11/X11Workspace.h"

#include "platform/linux/DesktopExec.h"
#include "platform/WindowList.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <utility>
#include <xcb/res.h>
#include <xcb/xcb_icccm.h>

namespace {

// The value by which _NET_WM_DESKTOP says that a window is on all desktops.
constexpr uint32_t kAllDesktops = 0xFFFFFFFF;

// Lets identifiers compare equal with or without the suffix of 8 characters: "editor.desktop" and
// "editor" both give "editor".
QString stem(const QString& id) {
  return id.endsWith(QLatin1String(".desktop")) ? id.left(id.size() - 8) : id;
}

// How often a started application is looked for.
constexpr int kLaunchPollMs = 100;

// Whether the process started as `startTime` runs: not gone, not another
// process under its id, not a zombie left to its parent.
bool stillRuns(const ProcessFiles& files, qint32 pid, const std::optional<quint64>& startTime) {
  // Without a recorded start time the process cannot be told from a later one under the same id,
  // so it counts as gone.
  if (!startTime || processStartTime(files, pid) != startTime) return false;
  const auto stat = files.read(pid, QStringLiteral("stat"));
  // The program name stands in parentheses and may itself hold spaces or parentheses, so the state
  // is looked for after the last one: "812 (a) b) S 1" gives "S".
  const qsizetype close = stat ? stat->lastIndexOf(')') : -1;
  if (close < 0) return false;
  const QByteArray state = stat->mid(close + 1).trimmed().left(1);
  return state != "Z" && state != "X";
}

double secondsLeft(const QDeadlineTimer& deadline) { return double(deadline.remainingTime()) / 1000.0; }

// Takes the reply by value because a successful extract hands its memory to the atoms struct. A
// missing reply or an unset property gives an empty list.
QList<xcb_atom_t> takeAtoms(X11PropertyReply reply,
                            uint8_t (*extract)(xcb_ewmh_get_atoms_reply_t*, xcb_get_property_reply_t*)) {
  QList<xcb_atom_t> out;
  xcb_ewmh_get_atoms_reply_t atoms;
  if (!reply || !extract(&atoms, reply.get())) return out;
  reply.release();  // now owned by `atoms`
  // Copied before the wipe, which frees the memory the atoms lie in.
  out = QList<xcb_atom_t>(atoms.atoms, atoms.atoms + atoms.atoms_len);
  xcb_ewmh_get_atoms_reply_wipe(&atoms);
  return out;
}

// WM_CLASS is "instance\0class\0", set by any client. xcb-icccm's reader
// steps outside the value when it is empty or lacks its terminators, so the
// value is split here, within its length.
WindowClass windowClass(const X11PropertyReply& reply) {
  if (!reply || reply->type != XCB_ATOM_STRING || reply->format != 8) return {};
  const int length = xcb_get_property_value_length(reply.get());
  if (length <= 0) return {};
  // "xterm\0XTerm\0" splits into "xterm", "XTerm" and an empty rest. With no terminator there is a
  // single part, and value(1) gives an empty class.
  const QList<QByteArray> parts =
      QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())), length).split('\0');
  return {QString::fromLatin1(parts.value(0)), QString::fromLatin1(parts.value(1))};
}

// Empty both for a missing reply and for an unset property. The reply stays with the caller, as
// the value is copied out of it.
std::optional<uint32_t> takeCardinal(const X11PropertyReply& reply) {
  uint32_t value = 0;
  if (!reply || !xcb_ewmh_get_cardinal_from_reply(&value, reply.get())) return std::nullopt;
  return value;
}

}  // namespace

X11Workspace::X11Workspace(std::shared_ptr<X11Connection> connection, X11WorkspaceOptions options, QObject* parent)
    : QObject(parent),
      connection_(std::move(connection)),
      options_(std::move(options)),
      resolver_(options_.processFiles, [this] { return desktopEntries(); }, options_.findExecutable) {
  // Without a connection nothing is subscribed or read, and the window tables stay empty.
  if (!connection_ || !connection_->isConnected()) return;
  // The first callback only marks what is stale; the second does the reading.
  connection_->setEventHandler([this](const xcb_generic_event_t* e) { onEvent(e); }, [this] { refreshDirty(); });
  connect(connection_.get(), &X11Connection::connectionLost, this, [this] { connectionWasLost(); });

  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Root property changes announce a new client list or active window. Asked for before the first
  // read, so a change in between is not missed.
  xcb_change_window_attributes(connection_->xcb(), connection_->root(), XCB_CW_EVENT_MASK, &mask);
  // Has to come before the client list: reading windows ends in attributeWindowsWithoutPid(),
  // which goes by this flag.
  hasResourceExtension_ = queryResourceExtension();
  readClientList();
  readActiveWindow();
  // Applications already running were not launched now.
  for (const auto& app : applications()) {
    // The starting point for noteChanges(), which announces only what differs from it.
    reported_.insert(app.processIdentifier, app);
    if (app.isActive) reportedActive_ = app.processIdentifier;
  }
}

bool X11Workspace::queryResourceExtension() {
  auto* c = connection_->xcb();
  // The client-id query came with version 1.2.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_res_id);
  // This data belongs to xcb's own cache and must not be freed.
  if (!ext || !ext->present) return false;
  void* raw = nullptr;
  const auto cookie = xcb_res_query_version(c, 1, 2);
  if (connection_->waitForReply(cookie.sequence, X11Connection::kDefaultTimeout, &raw) != X11Connection::ReplyStatus::ok)
    return false;
  std::unique_ptr<xcb_res_query_version_reply_t, X11FreeDeleter> reply(static_cast<xcb_res_query_version_reply_t*>(raw));
  // The client-id query needs 1.2 or later: 1.1 is refused, 1.2 and 2.0 pass.
  return reply->server_major > 1 || (reply->server_major == 1 && reply->server_minor >= 2);
}

X11Workspace::~X11Workspace() {
  // Both callbacks capture this object, while the connection is shared and may live on.
  if (connection_) connection_->setEventHandler({}, {});
}

// ------------------------------------------------------------------ events

void X11Workspace::onEvent(const xcb_generic_event_t* event) {
  const uint8_t type = event->response_type & 0x7f;
  if (type == XCB_DESTROY_NOTIFY) {
    // The server may give the id to a new window at once, before the client
    // list is read again: what was known of the old window goes now.
    const auto* d = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
    windowOwners_.remove(d->window);
    // Only a window we kept a record of makes the client list worth reading again.
    if (windows_.remove(d->window)) {
      dirtyWindows_.remove(d->window);
      clientListDirty_ = true;
    }
    return;
  }
  if (type != XCB_PROPERTY_NOTIFY) return;
  const auto* e = reinterpret_cast<const xcb_property_notify_event_t*>(event);
  auto* ewmh = connection_->ewmh();
  if (e->window == connection_->root()) {
    // The stacking order has no flag here because stackingBottomToTop() asks the server each time.
    if (e->atom == ewmh->_NET_ACTIVE_WINDOW) activeDirty_ = true;
    else if (e->atom == ewmh->_NET_CLIENT_LIST) clientListDirty_ = true;
    return;
  }
  // Events may still arrive for a window that has already left the table.
  if (!windows_.contains(e->window)) return;
  // The properties a WindowRecord is built from. The window role is left out on purpose, as
  // fetchWindows() keeps the first one it read.
  if (e->atom == ewmh->_NET_WM_PID || e->atom == XCB_ATOM_WM_CLASS || e->atom == ewmh->_NET_WM_WINDOW_TYPE ||
      e->atom == ewmh->_NET_WM_STATE || e->atom == connection_->wmState() || e->atom == ewmh->_NET_WM_DESKTOP ||
      e->atom == connection_->windowOpacity() || e->atom == XCB_ATOM_WM_TRANSIENT_FOR)
    dirtyWindows_.insert(e->window);
}

// Brings the kept state up to date with the events that have arrived, then reads what they marked.
// Pointers from window() must not be held across this call, since records may be replaced or
// removed.
void X11Workspace::refresh() {
  if (!connection_->isConnected()) return;
  connection_->processEvents();
  refreshDirty();
}

void X11Workspace::refreshDirty() {
  // With nothing marked this returns at once, so callers can refresh freely.
  if (!clientListDirty_ && dirtyWindows_.isEmpty() && !activeDirty_) return;
  // One bound for the whole refresh; what is not read in time is read next time.
  const X11Connection::WaitBound bound(*connection_, X11Connection::kDefaultTimeout);
  // The list comes first: it drops vanished windows from dirtyWindows_ and reads new ones itself,
  // which leaves only known windows for the next step.
  if (clientListDirty_) readClientList();
  if (!dirtyWindows_.isEmpty()) {
    const QList<xcb_window_t> dirty(dirtyWindows_.begin(), dirtyWindows_.end());
    // Cleared before the read, because fetchWindows() puts back each window it could not read
    // completely.
    dirtyWindows_.clear();
    fetchWindows(dirty);
  }
  if (activeDirty_) readActiveWindow();
  // Last, so that applications are compared only after all three parts have been brought up to
  // date.
  noteChanges();
}

void X11Workspace::readClientList() {
  // Cleared before asking, so that a change noted from here on marks the list again.
  clientListDirty_ = false;
  auto* ewmh = connection_->ewmh();
  X11PropertyReply reply = connection_->property(xcb_ewmh_get_client_list(ewmh, connection_->screenNumber()));
  if (!reply) {
    clientListDirty_ = connection_->isConnected();  // no answer in time: keep what we know, ask again
    return;
  }
  // A reply without the property: no window manager lists clients, so there are none.
  QList<xcb_window_t> list;
  xcb_ewmh_get_windows_reply_t windows;
  if (xcb_ewmh_get_client_list_from_reply(&windows, reply.get())) {
    // A successful extract took over the reply's memory, which the wipe below frees; keeping it
    // here as well would free it twice.
    reply.release();
    list = QList<xcb_window_t>(windows.windows, windows.windows + windows.windows_len);
    xcb_ewmh_get_windows_reply_wipe(&windows);
  }

  QList<xcb_window_t> added;
  for (xcb_window_t w : list)
    if (!windows_.contains(w)) added.append(w);
  const QSet<xcb_window_t> present(list.begin(), list.end());
  // Windows that left the list lose their record, their pending read and their remembered owner
  // together, as the server may hand out the same id again.
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (present.contains(it.key())) {
      ++it;
    } else {
      dirtyWindows_.remove(it.key());
      windowOwners_.remove(it.key());
      it = windows_.erase(it);
    }
  }
  // Kept in the window manager's order, which decides the order of windowsOf() and of the
  // applications.
  clientList_ = list;
  // Watch first, then read: a change after the read then always arrives as an event.
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  for (xcb_window_t w : added) xcb_change_window_attributes(connection_->xcb(), w, XCB_CW_EVENT_MASK, &mask);
  fetchWindows(added);
}

void X11Workspace::readActiveWindow() {
  activeDirty_ = false;
  auto* ewmh = connection_->ewmh();
  X11PropertyReply reply = connection_->property(xcb_ewmh_get_active_window(ewmh, connection_->screenNumber()));
  if (!reply) {
    // No answer in time: the previous active window stays and is asked for again, unless the
    // connection is gone.
    activeDirty_ = connection_->isConnected();
    return;
  }
  xcb_window_t active = XCB_NONE;
  // An unset property gives XCB_NONE, for which window() finds no record, so no application counts
  // as active.
  activeWindow_ = xcb_ewmh_get_active_window_from_reply(&active, reply.get()) ? active : XCB_NONE;
}

// Sends nine requests for each window before reading any reply, so ten windows cost roughly one
// round trip and not ninety. Replies are then read in the order sent, under one deadline. A window
// that could not be read completely goes back into dirtyWindows_.
void X11Workspace::fetchWindows(const QList<xcb_window_t>& list) {
  if (list.isEmpty() || !connection_->isConnected()) return;
  auto* c = connection_->xcb();
  auto* ewmh = connection_->ewmh();
  struct Cookies {
    xcb_window_t window;
    xcb_get_property_cookie_t pid, wmClass, types, states, wmState, desktop, opacity, role, transientFor;
  };
  QList<Cookies> cookies;
  cookies.reserve(list.size());
  for (xcb_window_t w : list) {
    // Lengths count 32-bit words: 2 for WM_STATE, 1 for the opacity and 64 for the role, which is
    // therefore cut at 256 bytes.
    cookies.append({w, xcb_ewmh_get_wm_pid(ewmh, w), xcb_icccm_get_wm_class(c, w), xcb_ewmh_get_wm_window_type(ewmh, w),
                    xcb_ewmh_get_wm_state(ewmh, w),
                    xcb_get_property(c, 0, w, connection_->wmState(), connection_->wmState(), 0, 2),
                    xcb_ewmh_get_wm_desktop(ewmh, w),
                    xcb_get_property(c, 0, w, connection_->windowOpacity(), XCB_ATOM_CARDINAL, 0, 1),
                    xcb_get_property(c, 0, w, connection_->windowRole(), XCB_ATOM_STRING, 0, 64),
                    xcb_icccm_get_wm_transient_for(c, w)});
  }
  const QDeadlineTimer deadline(qint64(X11Connection::kDefaultTimeout * 1000));
  for (const Cookies& k : cookies) {
    WindowRecord record;
    void* raw = nullptr;
    // The first reply also tells whether the window still exists: an unset property is a normal
    // reply, an error is not.
    const auto status = connection_->waitForReply(k.pid.sequence, secondsLeft(deadline), &raw);
    X11PropertyReply pidReply(static_cast<xcb_get_property_reply_t*>(raw));
    if (status == X11Connection::ReplyStatus::error) {
      // The window is gone; the client list will say so too.
      windows_.remove(k.window);
      windowOwners_.remove(k.window);
      // The other eight answers will not be read, and xcb would keep them unless told to drop
      // them.
      for (auto cookie : {k.wmClass, k.types, k.states, k.wmState, k.desktop, k.opacity, k.role, k.transientFor})
        xcb_discard_reply(c, cookie.sequence);
      continue;
    }
    if (status != X11Connection::ReplyStatus::ok) {
      for (auto cookie : {k.wmClass, k.types, k.states, k.wmState, k.desktop, k.opacity, k.role, k.transientFor})
        xcb_discard_reply(c, cookie.sequence);
      // The record already in windows_, if there is one, stays in use until then.
      dirtyWindows_.insert(k.window);  // try again with the next event
      continue;
    }
    if (auto pid = takeCardinal(pidReply); pid && *pid > 0 && *pid <= uint32_t(INT32_MAX)) record.pid = qint32(*pid);

    // A property that did not come in time would read as unset (a window
    // without a type counts as normal): the window is read again.
    bool incomplete = false;
    // Only a timeout marks the window as incomplete. An error gives an empty reply, which the
    // readers below treat as an unset property.
    const auto take = [&](xcb_get_property_cookie_t cookie) {
      void* reply = nullptr;
      if (connection_->waitForReply(cookie.sequence, secondsLeft(deadline), &reply) ==
          X11Connection::ReplyStatus::timedOut)
        incomplete = true;
      return X11PropertyReply(static_cast<xcb_get_property_reply_t*>(reply));
    };
    record.wmClass = windowClass(take(k.wmClass));
    record.types = takeAtoms(take(k.types), xcb_ewmh_get_wm_window_type_from_reply);
    record.states = takeAtoms(take(k.states), xcb_ewmh_get_wm_state_from_reply);
    if (X11PropertyReply r = take(k.wmState)) {
      // Type, format and length in bytes are checked before the first word is read, since any
      // client can set this property.
      if (r->type == connection_->wmState() && r->format == 32 && xcb_get_property_value_length(r.get()) >= 4)
        record.wmState = static_cast<const uint32_t*>(xcb_get_property_value(r.get()))[0];
    }
    record.desktop = takeCardinal(take(k.desktop));
    record.opacity = takeCardinal(take(k.opacity));
    // The role says what a browser's window is for: once mapped, a change of it
    // (anyone may set it) does not make a window count as another.
    if (const WindowRecord* known = window(k.window); known && known->roleRead) {
      // Still a valid pointer: windows_ is not changed until this window's new record is inserted
      // below.
      record.role = known->role;
      record.roleRead = true;
      xcb_discard_reply(c, k.role.sequence);
    } else {
      void* raw = nullptr;
      // Waited for by hand and not through take(), because the status also decides whether the
      // role counts as read.
      const auto status = connection_->waitForReply(k.role.sequence, secondsLeft(deadline), &raw);
      X11PropertyReply r(static_cast<xcb_get_property_reply_t*>(raw));
      if (r && r->format == 8 && xcb_get_property_value_length(r.get()) > 0)
        record.role = QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                                 xcb_get_property_value_length(r.get()));
      // A window without a role counts as read too, so a role set later is ignored. Only a timeout
      // leaves the question open.
      record.roleRead = status != X11Connection::ReplyStatus::timedOut;
      incomplete = incomplete || !record.roleRead;
    }
    if (X11PropertyReply r = take(k.transientFor)) {
      xcb_window_t owner = XCB_NONE;
      if (xcb_icccm_get_wm_transient_for_from_reply(&owner, r.get()) && owner != XCB_NONE) record.transientFor = owner;
    }
    // Replaces the whole record, including a process id that had been worked out for it;
    // attributeWindowsWithoutPid() puts that back from windowOwners_.
    windows_.insert(k.window, record);
    // What did arrive is used meanwhile, and the window is read again with the next refresh.
    if (incomplete) dirtyWindows_.insert(k.window);
  }
  // Needs the records to be stored already, as it looks up each window to see whether its process
  // id is still empty.
  attributeWindowsWithoutPid(list, deadline);
}

// Older toolkits (Xt, Motif, AWT) set no _NET_WM_PID. The server knows which
// local process owns each client connection; asked once per window, since the
// owner of a window never changes. A window it cannot tell (a remote client, a
// server without the extension) stands for its X client, named by WM_CLASS only.
void X11Workspace::attributeWindowsWithoutPid(const QList<xcb_window_t>& list, const QDeadlineTimer& deadline) {
  auto* c = connection_->xcb();
  QList<std::pair<xcb_window_t, xcb_res_query_client_ids_cookie_t>> asked;
  for (xcb_window_t w : list) {
    auto it = windows_.find(w);
    // Skips windows that named their process themselves and those whose owner is already
    // remembered.
    if (it == windows_.end() || it->pid || windowOwners_.contains(w)) continue;
    if (!hasResourceExtension_) {
      windowOwners_.insert(w, clientKey(w));
      continue;
    }
    xcb_res_client_id_spec_t query{w, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    asked.append({w, xcb_res_query_client_ids(c, 1, &query)});
  }
  for (const auto& [w, cookie] : asked) {
    void* raw = nullptr;
    const auto status = connection_->waitForReply(cookie.sequence, secondsLeft(deadline), &raw);
    std::unique_ptr<xcb_res_query_client_ids_reply_t, X11FreeDeleter> reply(
        static_cast<xcb_res_query_client_ids_reply_t*>(raw));
    if (status == X11Connection::ReplyStatus::timedOut) {
      dirtyWindows_.insert(w);  // asked again with the next read
      continue;
    }
    std::optional<qint32> pid;
    if (reply) {
      for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem; xcb_res_client_id_value_next(&ids)) {
        // An entry of another kind, or one shorter than the 4 bytes of a process id, is passed
        // over.
        if (!(ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || ids.data->length < 4) continue;
        const uint32_t value = *xcb_res_client_id_value_value(ids.data);
        if (value > 0 && value <= uint32_t(INT32_MAX)) pid = qint32(value);
      }
    }
    windowOwners_.insert(w, pid.value_or(clientKey(w)));
  }
  // Runs over the whole list and not just the windows asked now, since a re-read record has lost
  // its process id even when the owner was known.
  for (xcb_window_t w : list) {
    auto it = windows_.find(w);
    if (it == windows_.end() || it->pid) continue;
    if (const auto owner = windowOwners_.constFind(w); owner != windowOwners_.constEnd()) it->pid = *owner;
  }
}

// Gives all windows of one X client the same negative number, which cannot meet a real process id.
// With mask 0x1FFFFF the shift is 21; window 0x04600007 has client bits 0x04600000, which shift
// down to 35 and give -36, and so does 0x0460000A.
qint32 X11Workspace::clientKey(xcb_window_t w) const {
  // The bits outside the resource mask name the client that made the window.
  const uint32_t mask = xcb_get_setup(connection_->xcb())->resource_id_mask;
  int shift = 0;
  while (shift < 32 && ((mask >> shift) & 1u)) ++shift;
  // Shifting a 32-bit value by 32 is undefined, so a mask without a free bit gives client 0.
  const uint32_t client = shift >= 32 ? 0 : (w & ~mask) >> shift;
  // The mask keeps the value within qint32, and the - 1 keeps client 0 from becoming process 0.
  return -qint32(client & 0x3FFFFFFF) - 1;
}

// --------------------------------------------------------------- classification

const X11Workspace::WindowRecord* X11Workspace::window(xcb_window_t w) const {
  // The pointer leads into windows_ and holds only until that table changes.
  auto it = windows_.constFind(w);
  return it == windows_.constEnd() ? nullptr : &it.value();
}

// Decides which windows make up an application's visible part: isHidden(), mainWindow(), hide()
// and unhide() all go by it. A window that sets no type counts as normal.
bool X11Workspace::isNormal(const WindowRecord& w) const {
  const auto* ewmh = connection_->ewmh();
  if (w.types.isEmpty()) return true;
  return w.types.contains(ewmh->_NET_WM_WINDOW_TYPE_NORMAL) || w.types.contains(ewmh->_NET_WM_WINDOW_TYPE_DIALOG);
}

// Either sign is enough: the older ICCCM state or the EWMH hidden state, as window managers differ
// in which they set.
bool X11Workspace::isIconic(const WindowRecord& w) const {
  return w.wmState == uint32_t(XCB_ICCCM_WM_STATE_ICONIC) || w.states.contains(connection_->ewmh()->_NET_WM_STATE_HIDDEN);
}

bool X11Workspace::isDesktopBackground(const WindowRecord& w) const {
  return w.types.contains(connection_->ewmh()->_NET_WM_WINDOW_TYPE_DESKTOP);
}

bool X11Workspace::isOnCurrentDesktop(const WindowRecord& w, std::optional<uint32_t> current) const {
  // Whatever is unknown counts as here: a window without a desktop, or a window manager that does
  // not name the current one.
  if (!w.desktop || !current || *w.desktop == kAllDesktops) return true;
  return *w.desktop == *current;
}

// The type is asked before the state, so a dock that is also kept above others stays in the dock
// layer. Above and below matter only for windows that none of the listed types claims.
int X11Workspace::layer(const WindowRecord& w) const {
  const auto* e = connection_->ewmh();
  const auto has = [&](xcb_atom_t a) { return w.types.contains(a); };
  if (has(e->_NET_WM_WINDOW_TYPE_DOCK)) return WindowLayer::dock;
  if (has(e->_NET_WM_WINDOW_TYPE_NOTIFICATION)) return WindowLayer::notification;
  if (has(e->_NET_WM_WINDOW_TYPE_MENU) || has(e->_NET_WM_WINDOW_TYPE_DROPDOWN_MENU) ||
      has(e->_NET_WM_WINDOW_TYPE_POPUP_MENU) || has(e->_NET_WM_WINDOW_TYPE_TOOLTIP) || has(e->_NET_WM_WINDOW_TYPE_COMBO))
    return WindowLayer::popUpMenu;
  if (w.states.contains(e->_NET_WM_STATE_ABOVE)) return WindowLayer::floating;
  if (w.states.contains(e->_NET_WM_STATE_BELOW)) return WindowLayer::below;
  return WindowLayer::normal;
}

// In client list order. A listed window without a record is skipped, which is why callers may
// dereference window() for the ids returned here.
QList<xcb_window_t> X11Workspace::windowsOf(qint32 pid) const {
  QList<xcb_window_t> out;
  for (xcb_window_t w : clientList_) {
    const WindowRecord* r = window(w);
    if (r && r->pid == pid) out.append(w);
  }
  return out;
}

QList<xcb_window_t> X11Workspace::normalWindowsOf(qint32 pid) const {
  QList<xcb_window_t> out;
  for (xcb_window_t w : windowsOf(pid))
    if (isNormal(*window(w))) out.append(w);
  return out;
}

// Read from the server on each call, not kept. An unset property gives no value, which callers can
// tell from an empty list.
std::optional<QList<xcb_window_t>> X11Workspace::stackingBottomToTop(double timeoutSeconds) {
  if (!connection_->isConnected()) return std::nullopt;
  auto* ewmh = connection_->ewmh();
  X11PropertyReply reply =
      connection_->property(xcb_ewmh_get_client_list_stacking(ewmh, connection_->screenNumber()), timeoutSeconds);
  xcb_ewmh_get_windows_reply_t windows;
  if (!reply || !xcb_ewmh_get_client_list_stacking_from_reply(&windows, reply.get())) return std::nullopt;
  reply.release();
  QList<xcb_window_t> list(windows.windows, windows.windows + windows.windows_len);
  xcb_ewmh_get_windows_reply_wipe(&windows);
  return list;
}

std::optional<bool> X11Workspace::isHidden(qint32 pid) {
  refresh();
  const auto normal = normalWindowsOf(pid);
  // No windows at all means unknown; windows of other kinds only, such as a dock, mean not hidden.
  if (normal.isEmpty()) return windowsOf(pid).isEmpty() ? std::nullopt : std::optional<bool>(false);
  for (xcb_window_t w : normal)
    if (!isIconic(*window(w))) return false;
  return true;
}

std::optional<xcb_window_t> X11Workspace::mainWindow(qint32 pid, double timeoutSeconds) {
  // Picks the topmost normal window that is not minimised. If all are minimised it takes the
  // topmost of those, and an application with no normal window offers its other windows.
  refresh();
  QList<xcb_window_t> candidates = normalWindowsOf(pid);
  if (candidates.isEmpty()) candidates = windowsOf(pid);
  if (candidates.isEmpty()) return std::nullopt;
  QList<xcb_window_t> frontToBack;
  if (const auto stacking = stackingBottomToTop(timeoutSeconds)) {
    for (auto it = stacking->crbegin(); it != stacking->crend(); ++it)
      if (candidates.contains(*it)) frontToBack.append(*it);
  }
  // Candidates missing from the stacking list go to the end in client list order. That keeps the
  // list from being empty below, even when the stacking order could not be read.
  for (xcb_window_t w : candidates)
    if (!frontToBack.contains(w)) frontToBack.append(w);
  for (xcb_window_t w : frontToBack)
    if (!isIconic(*window(w))) return w;
  return frontToBack.first();
}

std::optional<qint32> X11Workspace::activeProcessIdentifier() {
  refresh();
  const WindowRecord* r = window(activeWindow_);
  return r ? r->pid : std::nullopt;
}

// --------------------------------------------------------------- applications

QList<DesktopEntryRef> X11Workspace::desktopEntries() {
  // Entries are reused until they are older than the lifetime, which is given in seconds and
  // compared in milliseconds: 2.5 becomes 2500. The resolver asks through here too.
  if (!entriesAge_.isValid() || entriesAge_.elapsed() > qint64(options_.desktopEntriesLifetimeSeconds * 1000)) {
    entries_ = options_.desktopEntries ? options_.desktopEntries() : QList<DesktopEntryRef>{};
    entriesAge_.start();
  }
  return entries_;
}

// A resolved identity is kept until the process leaves applications(). The reference points into
// identities_, so it must be used before that table changes.
const std::optional<ResolvedAppIdentity>& X11Workspace::identity(qint32 pid, const QList<WindowClass>& classes) {
  auto it = identities_.find(pid);
  // An unresolved process is tried again once its windows name another class
  // or the installed entries are due for a new read.
  const bool entriesStale =
      !entriesAge_.isValid() || entriesAge_.elapsed() > qint64(options_.desktopEntriesLifetimeSeconds * 1000);
  // The age is judged before resolving, because the resolver may call desktopEntries() and so
  // restart the clock.
  if (it == identities_.end() || (!it->identity && (it->classes != classes || entriesStale))) {
    IdentityCache cache{resolver_.resolve(pid, classes), classes};
    it = identities_.insert(pid, cache);
  }
  return it->identity;
}

// Sums up one process from its windows. It does not refresh, and each id in the list must have a
// record, since window() is dereferenced below.
std::optional<RunningApplication> X11Workspace::makeApplication(qint32 pid, const QList<xcb_window_t>& windows,
                                                                std::optional<qint32> activePid) {
  if (windows.isEmpty()) return std::nullopt;
  const auto* ewmh = connection_->ewmh();
  RunningApplication app;
  app.processIdentifier = pid;
  QList<WindowClass> classes;
  bool regular = false;
  int normalCount = 0, iconicCount = 0;
  for (xcb_window_t w : windows) {
    const WindowRecord& r = *window(w);
    // Collects each class once, leaving out windows that name none. The order matters: the first
    // one may become the application's name.
    if (!r.wmClass.instance.isEmpty() || !r.wmClass.className.isEmpty())
      if (!classes.contains(r.wmClass)) classes.append(r.wmClass);
    if (!isNormal(r)) continue;
    ++normalCount;
    if (isIconic(r)) ++iconicCount;
    // One normal window that belongs in the taskbar makes the application a regular one; otherwise
    // it is an accessory.
    if (!r.states.contains(ewmh->_NET_WM_STATE_SKIP_TASKBAR)) regular = true;
  }
  app.activationPolicy = regular ? ActivationPolicy::regular : ActivationPolicy::accessory;
  // Two normal windows, both minimised, count as hidden; with one of them open they do not. An
  // application without a normal window is never hidden.
  app.isHidden = normalCount > 0 && iconicCount == normalCount;
  app.isActive = activePid == pid;

  const auto& id = identity(pid, classes);
  if (id) app.bundleIdentifier = id->desktopId;
  // The name comes from the installed entry, else from the first window's class, else from the
  // process's own short name.
  if (id && id->entry && !id->entry->name.trimmed().isEmpty()) {
    app.localizedName = id->entry->name.trimmed();
  } else if (!classes.isEmpty() && !classes.first().className.isEmpty()) {
    app.localizedName = classes.first().className;
  } else if (options_.processFiles.read) {
    if (const auto comm = options_.processFiles.read(pid, QStringLiteral("comm")))
      if (!comm->trimmed().isEmpty()) app.localizedName = QString::fromUtf8(comm->trimmed());
  }
  return app;
}

QList<RunningApplication> X11Workspace::runningApplications() {
  refresh();
  // The refresh is kept out of applications() because noteChanges() calls that from within a
  // refresh and would otherwise start another.
  return applications();
}

QList<RunningApplication> X11Workspace::applications() {
  // The hash has no order of its own, so the processes are listed here as their first windows
  // appear.
  QList<qint32> order;
  QHash<qint32, QList<xcb_window_t>> byPid;
  for (xcb_window_t w : clientList_) {
    const WindowRecord* r = window(w);
    // A window whose owner is still unsettled belongs to no application yet.
    if (!r || !r->pid) continue;
    if (!byPid.contains(*r->pid)) order.append(*r->pid);
    byPid[*r->pid].append(w);
  }
  // Forget identities of processes that left: their ids may be reused.
  for (auto it = identities_.begin(); it != identities_.end();)
    it = byPid.contains(it.key()) ? std::next(it) : identities_.erase(it);

  const WindowRecord* active = window(activeWindow_);
  const std::optional<qint32> activePid = active ? active->pid : std::nullopt;
  QList<RunningApplication> apps;
  for (qint32 pid : order)
    if (auto app = makeApplication(pid, byPid.value(pid), activePid)) apps.append(*app);
  return apps;
}

std::optional<RunningApplication> X11Workspace::frontmostApplication() {
  refresh();
  const WindowRecord* active = window(activeWindow_);
  if (!active || !active->pid) return std::nullopt;
  return makeApplication(*active->pid, windowsOf(*active->pid), active->pid);
}

// Describes every managed window that has a record, minimised ones included, along with its place
// on the screen. Positions are best effort: after a timeout the list is still returned, with the
// remaining bounds left empty.
std::optional<QList<X11Workspace::ClientWindow>> X11Workspace::clientWindows() {
  if (!connection_->isConnected()) return std::nullopt;
  refresh();
  const xcb_atom_t dialogType = connection_->ewmh()->_NET_WM_WINDOW_TYPE_DIALOG;
  QList<ClientWindow> out;
  auto* c = connection_->xcb();
  struct Cookies {
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t origin;
  };
  QList<Cookies> cookies;
  for (xcb_window_t w : std::as_const(clientList_)) {
    const WindowRecord* r = window(w);
    if (!r) continue;
    // A window whose type is unset counts as a dialog when it belongs to another (ICCCM).
    const bool dialog = r->types.contains(dialogType) || (r->types.isEmpty() && r->transientFor);
    out.append({w, *r, isIconic(*r), r->states.contains(connection_->ewmh()->_NET_WM_STATE_HIDDEN), dialog,
                w == activeWindow_, std::nullopt});
    // Appended in step with out, so the same index finds a window and its two requests.
    cookies.append({xcb_get_geometry(c, w), xcb_translate_coordinates(c, w, connection_->root(), 0, 0)});
  }
  // Where each window is: the browser bridge tells apart windows of one process by it.
  const QDeadlineTimer deadline(qint64(X11Connection::kDefaultTimeout * 1000));
  bool unreadable = false;
  for (qsizetype i = 0; i < out.size(); ++i) {
    using Status = X11Connection::ReplyStatus;
    if (unreadable) {
      xcb_discard_reply(c, cookies.at(i).geometry.sequence);
      xcb_discard_reply(c, cookies.at(i).origin.sequence);
      continue;
    }
    void* geometryRaw = nullptr;
    void* originRaw = nullptr;
    const double left = double(deadline.remainingTime()) / 1000.0;
    const Status sg = connection_->waitForReply(cookies.at(i).geometry.sequence, left, &geometryRaw);
    const Status so = connection_->waitForReply(cookies.at(i).origin.sequence, left, &originRaw);
    std::unique_ptr<xcb_get_geometry_reply_t, X11FreeDeleter> geometry(static_cast<xcb_get_geometry_reply_t*>(geometryRaw));
    std::unique_ptr<xcb_translate_coordinates_reply_t, X11FreeDeleter> origin(
        static_cast<xcb_translate_coordinates_reply_t*>(originRaw));
    // The first timeout ends the waiting for all later windows as well; their requests are
    // discarded above.
    if (sg == Status::timedOut || so == Status::timedOut || sg == Status::disconnected) {
      unreadable = true;
      continue;
    }
    if (geometry && origin) out[i].bounds = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
  }
  return out;
}

std::optional<RunningApplication> X11Workspace::runningApplication(qint32 pid) {
  refresh();
  const WindowRecord* active = window(activeWindow_);
  return makeApplication(pid, windowsOf(pid), active ? active->pid : std::nullopt);
}

// The value holds pictures one after another, each as width, height and then its pixels. The
// smallest picture that covers `side` in both directions wins, else the largest: for 64, sizes 16,
// 48, 128 and 256 give 128, while 16 and 48 alone give 48.
QImage X11Workspace::iconFromCardinals(const uint32_t* values, qsizetype count, int side) {
  // Each picture's place in `values`; sizes are checked before any pixel is read.
  struct Picture {
    qsizetype at = 0;
    int width = 0, height = 0;
  };
  std::optional<Picture> best;
  const auto better = [side](const Picture& a, const Picture& b) {
    const bool aFits = a.width >= side && a.height >= side, bFits = b.width >= side && b.height >= side;
    // A picture that is large enough beats one that is not, whatever their areas.
    if (aFits != bFits) return aFits;
    const qint64 aArea = qint64(a.width) * a.height, bArea = qint64(b.width) * b.height;
    return aFits ? aArea < bArea : aArea > bArea;
  };
  // A side beyond this is no icon (and keeps width * height within range).
  constexpr uint32_t kLargestSide = 1024;
  for (qsizetype at = 0; count - at >= 2;) {
    const uint32_t width = values[at], height = values[at + 1];
    // Without a usable size the start of the next picture cannot be found, so the walk ends with
    // the best one so far.
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) break;
    const qsizetype pixels = qsizetype(width) * qsizetype(height);
    // The last picture may be cut short by the limit on the read. Comparing with what remains
    // keeps the pixels within `count`.
    if (count - at - 2 < pixels) break;
    const Picture picture{at + 2, int(width), int(height)};
    if (!best || better(picture, *best)) best = picture;
    // Two words of header and then the pixels: a 16 by 16 picture takes 258 words, so the next
    // header is at 258.
    at += 2 + pixels;
  }
  if (!best) return {};
  QImage image(best->width, best->height, QImage::Format_ARGB32);
  if (image.isNull()) return {};
  // Copied row by row, as the image decides where each of its rows begins.
  for (int y = 0; y < best->height; ++y)
    std::copy_n(values + best->at + qsizetype(y) * best->width, best->width,
                reinterpret_cast<uint32_t*>(image.scanLine(y)));
  return image;
}

QImage X11Workspace::applicationIcon(qint32 pid) {
  const X11Connection::WaitBound bound(*connection_, X11Connection::kDefaultTimeout);
  QList<xcb_window_t> windows;
  // The main window is tried first, then the others in client list order, until one has a usable
  // icon.
  if (const auto main = mainWindow(pid)) windows.append(*main);
  for (xcb_window_t w : windowsOf(pid))
    if (!windows.contains(w)) windows.append(w);
  // Enough for the usual sets (16 to 256 points); a longer value is read up to here.
  constexpr uint32_t kMostWords = 1 << 18;
  for (xcb_window_t w : windows) {
    if (!connection_->isConnected()) return {};
    X11PropertyReply reply = connection_->property(
        xcb_get_property(connection_->xcb(), 0, w, connection_->ewmh()->_NET_WM_ICON, XCB_ATOM_CARDINAL, 0, kMostWords));
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32) continue;
    // The length is in bytes, four to a word. At the limit of 262144 words that is 1 MiB; a 256 by
    // 256 picture with its header needs 65538 words.
    const qsizetype count = xcb_get_property_value_length(reply.get()) / 4;
    QImage icon = iconFromCardinals(static_cast<const uint32_t*>(xcb_get_property_value(reply.get())), count, kIconSide);
    if (!icon.isNull()) return icon;
  }
  return {};
}

// --------------------------------------------------------------- requests

bool X11Workspace::requestActivation(xcb_window_t w) {
  if (!connection_->isConnected()) return false;
  // Sent as a pager's request, not as an application's own, and names the window that is active
  // now, as EWMH provides for.
  xcb_ewmh_request_change_active_window(connection_->ewmh(), connection_->screenNumber(), w,
                                        XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER, XCB_CURRENT_TIME, activeWindow_);
  connection_->flush();
  // True says the request went out on a live connection; whether the window comes forward is up to
  // the window manager.
  return connection_->isConnected();
}

bool X11Workspace::activate(qint32 pid) {
  // Holds the refresh and the stacking read inside mainWindow() to one common time limit.
  const X11Connection::WaitBound bound(*connection_, X11Connection::kDefaultTimeout);
  const auto w = mainWindow(pid);
  return w && requestActivation(*w);
}

bool X11Workspace::hide(qint32 pid) {
  refresh();
  const auto normal = normalWindowsOf(pid);
  if (normal.isEmpty() || !connection_->isConnected()) return false;
  const uint32_t iconic = XCB_ICCCM_WM_STATE_ICONIC;
  // What this hide minimises is what the unhide shows again; a window already
  // minimised (by the user) stays so.
  OurHide& ours = hiddenByUs_[pid];
  // A new round starts only after an unhide. Two hides in a row add up, so the windows minimised
  // by the first are still shown again later.
  if (ours.undone) ours = {};
  for (xcb_window_t w : normal)
    if (!isIconic(*window(w))) {
      ours.windows.insert(w);
      // Minimising is asked of the window manager by a message to the root window, as ICCCM lays
      // down, so the window's state here changes only when its property does.
      xcb_ewmh_send_client_message(connection_->xcb(), w, connection_->root(), connection_->wmChangeState(), 1, &iconic);
    }
  connection_->flush();
  return connection_->isConnected();
}

bool X11Workspace::unhide(qint32 pid) {
  const X11Connection::WaitBound bound(*connection_, X11Connection::kDefaultTimeout);
  refresh();
  const auto normal = normalWindowsOf(pid);
  if (normal.isEmpty() || !connection_->isConnected()) return false;
  // Asked of the window manager as a state change, which leaves the front
  // where it is. Mapping the window (the only way where the window manager
  // does not take that request) may bring it forward; no activation is asked.
  auto* ewmh = connection_->ewmh();
  const QList<xcb_atom_t> supported =
      takeAtoms(connection_->property(xcb_ewmh_get_supported(ewmh, connection_->screenNumber())),
                xcb_ewmh_get_supported_from_reply);
  // Decides once for all windows whether the window manager takes the state request or the windows
  // have to be mapped.
  const bool byState = supported.contains(ewmh->_NET_WM_STATE_HIDDEN);
  // Without a hide of ours to undo (one before this program started), every window is shown.
  std::optional<QSet<xcb_window_t>> ours;
  if (const auto it = hiddenByUs_.find(pid); it != hiddenByUs_.end()) {
    ours = it->windows;
    // Marked and not removed, so a second unhide still keeps to the same windows, while the next
    // hide starts a new set.
    it->undone = true;
  }
  for (xcb_window_t w : normal) {
    // Skips windows that are already showing and those that were minimised before our hide.
    if (!isIconic(*window(w)) || (ours && !ours->contains(w))) continue;
    if (byState)
      xcb_ewmh_request_change_wm_state(ewmh, connection_->screenNumber(), w, XCB_EWMH_WM_STATE_REMOVE,
                                       ewmh->_NET_WM_STATE_HIDDEN, XCB_NONE, XCB_EWMH_CLIENT_SOURCE_TYPE_OTHER);
    else
      xcb_map_window(connection_->xcb(), w);
  }
  connection_->flush();
  return connection_->isConnected();
}

// The return value tells whether the request was accepted. The completion comes later in either
// case: from the event queue when the outcome is known here, or from checkLaunches() once a
// process has been started.
bool X11Workspace::openApplication(const QString& bundleIdentifier, const OpenConfiguration& configuration,
                                   std::function<void(const QString& error)> completion) {
  auto finish = [this, completion](const QString& error, bool accepted) {
    // Queued, so the caller's completion does not run before this function has returned.
    if (completion) QMetaObject::invokeMethod(this, [completion, error] { completion(error); }, Qt::QueuedConnection);
    return accepted;
  };
  if (!configuration.createsNewApplicationInstance) {
    for (const auto& app : runningApplications()) {
      if (app.bundleIdentifier && stem(*app.bundleIdentifier) == stem(bundleIdentifier)) {
        // Without a wish to activate, a running application is success as it stands.
        const bool ok = !configuration.activates || activate(app.processIdentifier);
        return finish(ok ? QString() : QStringLiteral("The running application could not be activated."), ok);
      }
    }
  }
  std::optional<DesktopEntryRef> entry;
  // Read anew and not taken from the cached entries, so an application installed a moment ago is
  // found.
  for (const auto& e : options_.desktopEntries ? options_.desktopEntries() : QList<DesktopEntryRef>{})
    if (stem(e.id) == stem(bundleIdentifier)) {
      entry = e;
      break;
    }
  if (!entry) return finish(QStringLiteral("No installed application has this identifier."), false);

  const auto find = [this](const QString& program) {
    // An absolute path is checked as it is; a bare name goes through the search.
    if (program.startsWith(u'/')) return QFileInfo(program).isExecutable() ? program : QString();
    return options_.findExecutable ? options_.findExecutable(program) : QStandardPaths::findExecutable(program);
  };
  if (!entry->tryExec.isEmpty() && find(entry->tryExec).isEmpty())
    return finish(QStringLiteral("The application's program is not installed."), false);
  const auto args = DesktopExec::parse(entry->exec);
  if (!args) return finish(QStringLiteral("The application's launch command cannot be read."), false);
  const QString program = find(args->first());
  if (program.isEmpty()) return finish(QStringLiteral("The application's program is not installed."), false);

  QProcess process;
  process.setProgram(program);
  process.setArguments(args->mid(1));
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Our own launcher's hints name us; left in place they would make the
  // application we start pass for this program.
  for (const char* hint : {"GIO_LAUNCHED_DESKTOP_FILE", "GIO_LAUNCHED_DESKTOP_FILE_PID", "BAMF_DESKTOP_FILE_HINT"})
    env.remove(QString::fromLatin1(hint));
  // The application belongs on the display we manage.
  if (!connection_->displayName().isEmpty())
    env.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(connection_->displayName()));
  process.setProcessEnvironment(env);
  // A directory that does not exist is ignored, so it does not keep the application from starting.
  if (!entry->workingDirectory.isEmpty() && QFileInfo(entry->workingDirectory).isDir())
    process.setWorkingDirectory(entry->workingDirectory);
  qint64 pid = 0;
  // Detached, so the program lives on when the local process object is destroyed.
  if (!process.startDetached(&pid)) return finish(QStringLiteral("The application could not be started."), false);
  Launch launch;
  launch.stem = stem(entry->id);
  launch.pid = qint32(pid);
  // Kept beside the process id, so stillRuns() can tell this process from a later one that was
  // given the same id.
  launch.startTime = processStartTime(options_.processFiles, launch.pid);
  launch.completion = completion;
  launch.deadline = QDeadlineTimer(qint64(options_.launchTimeoutSeconds * 1000));
  launches_.append(std::move(launch));
  if (!launchTimer_) {
    launchTimer_ = new QTimer(this);
    launchTimer_->setInterval(kLaunchPollMs);
    connect(launchTimer_, &QTimer::timeout, this, [this] { checkLaunches(); });
  }
  launchTimer_->start();
  // Only the start has succeeded here; the completion learns whether a window appeared.
  return true;
}

void X11Workspace::checkLaunches() {
  refresh();
  const QList<RunningApplication> apps = applications();
  const bool connected = connection_->isConnected();
  // Completions are gathered first and called after the loop, since one may call openApplication()
  // and append to launches_ while it is being walked.
  QList<std::pair<std::function<void(const QString&)>, QString>> ended;
  for (auto it = launches_.begin(); it != launches_.end();) {
    // Matching by identifier as well covers a program that hands over to another process, whose
    // windows carry a different process id.
    const bool shown = std::any_of(apps.begin(), apps.end(), [&](const RunningApplication& app) {
      return app.processIdentifier == it->pid || (app.bundleIdentifier && stem(*app.bundleIdentifier) == it->stem);
    });
    QString error;
    if (!shown) {
      if (!connected) {
        error = QStringLiteral("The display is gone.");
      } else if (it->deadline.hasExpired()) {
        error = QStringLiteral("The application did not open a window in time.");
      } else if (!it->afterExit && !stillRuns(options_.processFiles, it->pid, it->startTime)) {
        // An exit alone is no failure, as a starter may quit after handing over. It sets one extra
        // waiting period, and only when that ends without a window is the launch given up.
        it->afterExit = QDeadlineTimer(qint64(options_.launchAfterExitSeconds * 1000));
      } else if (it->afterExit && it->afterExit->hasExpired()) {
        error = QStringLiteral("The application quit before it opened a window.");
      }
      // Neither shown nor failed: looked at again on the next tick.
      if (error.isEmpty()) {
        ++it;
        continue;
      }
    }
    ended.append({it->completion, error});
    it = launches_.erase(it);
  }
  // Stopped before the completions run, so a launch begun by one of them can start the timer
  // again.
  if (launches_.isEmpty()) launchTimer_->stop();
  for (const auto& [completion, error] : ended)
    if (completion) completion(error);
}

// --------------------------------------------------------------- events out

// Events are worked out whenever the kept state changes, so a short-lived
// state (hidden, then shown again before the main loop turns) is not lost,
// and posted later from the main loop, never inside a caller's request.
void X11Workspace::noteChanges() {
  // A lost connection is not reported as every application quitting.
  if (!connection_->isConnected()) return;
  const QList<RunningApplication> apps = applications();
  QHash<qint32, RunningApplication> current;
  for (const auto& app : apps) current.insert(app.processIdentifier, app);

  const qsizetype before = pendingEvents_.size();
  for (auto it = reported_.cbegin(); it != reported_.cend(); ++it) {
    if (current.contains(it.key())) continue;
    // The application is no longer in the current state, so its last reported description is sent,
    // marked as ended.
    RunningApplication gone = it.value();
    gone.isTerminated = true;
    gone.isActive = false;
    pendingEvents_.append({WorkspaceNotifications::didTerminateApplication, gone});
  }
  // Launches are queued before activations, so a new application that is active at once is
  // announced as started first.
  for (const auto& app : apps)
    if (!reported_.contains(app.processIdentifier))
      pendingEvents_.append({WorkspaceNotifications::didLaunchApplication, app});
  for (const auto& app : apps) {
    auto it = reported_.constFind(app.processIdentifier);
    // Needs an earlier report that was hidden, so an application seen for the first time gives no
    // such event.
    if (it != reported_.constEnd() && it->isHidden && !app.isHidden)
      pendingEvents_.append({WorkspaceNotifications::didUnhideApplication, app});
  }
  std::optional<qint32> active;
  for (const auto& app : apps)
    if (app.isActive) active = app.processIdentifier;
  // Losing the focus to nothing posts no event, but it clears reportedActive_ below, so a return
  // to the same application is announced again.
  if (active && active != reportedActive_)
    pendingEvents_.append({WorkspaceNotifications::didActivateApplication, current.value(*active)});

  reported_ = current;
  reportedActive_ = active;
  // One queued delivery serves every event that gathers before it runs.
  if (pendingEvents_.size() > before && !deliveryScheduled_) {
    deliveryScheduled_ = true;
    QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
  }
}

void X11Workspace::deliver() {
  // Reset before posting, so that changes caused by a receiver can schedule a delivery of their
  // own.
  deliveryScheduled_ = false;
  // The list is taken out whole, because a receiver may call back in and append new events during
  // the loop.
  const auto events = std::exchange(pendingEvents_, {});
  for (const auto& [name, app] : events) notificationCenter().post(name, {}, WorkspaceNotifications::userInfo(app));
}

void X11Workspace::connectionWasLost() {
  // Events not yet delivered are dropped; a delivery already queued then finds an empty list.
  // Pending launches stay, and checkLaunches() ends them with an error.
  pendingEvents_.clear();
  clientList_.clear();
  windows_.clear();
  dirtyWindows_.clear();
  identities_.clear();
  windowOwners_.clear();
  activeWindow_ = XCB_NONE;
}
