#include "gst_shell_volume.h"

#include <mutex>
#include <vector>

#include "media/shell_volume.h"

namespace lumo {

namespace {

// The volume elements of every live stream, set from the UI thread whenever the reader's
// volume changes. Streams come and go on the UI thread too; the lock covers a stream's
// finalisation on a streaming thread.
struct VolumeFilters {
  std::mutex lock;
  std::vector<GstElement*> elements;
  bool listening = false;
};

VolumeFilters& Filters() {
  static VolumeFilters filters;
  return filters;
}

void ApplyVolume(GstElement* element) {
  const CShellVolume& volume = CShellVolume::Get();
  g_object_set(element, "volume", volume.Percent() / 100.0, "mute", volume.Muted() ? TRUE : FALSE, nullptr);
}

void OnFilterGone(gpointer, GObject* gone) {
  VolumeFilters& filters = Filters();
  std::lock_guard<std::mutex> hold(filters.lock);
  std::erase(filters.elements, reinterpret_cast<GstElement*>(gone));
}

}  // namespace

GstElement* MakeShellVolumeFilter() {
  GstElement* element = gst_element_factory_make("volume", nullptr);
  if (!element) return nullptr;
  VolumeFilters& filters = Filters();
  {
    std::lock_guard<std::mutex> hold(filters.lock);
    filters.elements.push_back(element);
    if (!filters.listening) {
      filters.listening = true;
      CShellVolume::Get().OnChange([] {
        VolumeFilters& all = Filters();
        std::lock_guard<std::mutex> again(all.lock);
        for (GstElement* e : all.elements) ApplyVolume(e);
      });
    }
  }
  g_object_weak_ref(G_OBJECT(element), OnFilterGone, nullptr);
  ApplyVolume(element);
  return element;
}

}  // namespace lumo
