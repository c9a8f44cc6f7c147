"""What the figure scripts of bench/ share: a private Xvfb (the end-to-end harness's, with the
1024x768 RandR mode a switch of the display mode needs) and the fresh browsing state of a run."""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from lumo_e2e import ExtraMode, Xvfb  # noqa: E402,F401


def start_xvfb(who="bench", width=1024, height=768):
    """A private X server of that size: its process and its display; the script `who` ends if it
    does not start."""
    try:
        x = Xvfb(width, height)
    except RuntimeError as e:
        sys.exit("%s: %s" % (who, e))
    return x.proc, x.display


def fresh_env(work, name, display):
    """Fresh browsing state (XDG folders, HOME) for one run, in a new folder of `work` named after
    `name`. The GStreamer plug-in registry is shared by all runs and made once beforehand, as on
    any machine after the first start: with an empty cache lumo's media control would rebuild it
    (about 0.4 s) on every run."""
    run_dir = tempfile.mkdtemp(prefix=name + "-", dir=work)
    for d in ("runtime", "config", "cache", "data", "home"):
        os.makedirs(os.path.join(run_dir, d), mode=0o700)
    env = dict(os.environ, DISPLAY=display, XDG_RUNTIME_DIR=os.path.join(run_dir, "runtime"),
               XDG_CONFIG_HOME=os.path.join(run_dir, "config"), XDG_CACHE_HOME=os.path.join(run_dir, "cache"),
               XDG_DATA_HOME=os.path.join(run_dir, "data"), HOME=os.path.join(run_dir, "home"),
               WEBKIT_DISABLE_DMABUF_RENDERER="1", NO_AT_BRIDGE="1", LUMO_AUDIO_SINK="fakesink",
               LUMO_AUTO_DISMISS="1", GST_REGISTRY=os.path.join(work, "gst-registry.bin"))
    for var in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"):
        env.pop(var, None)
    return env, run_dir
