// Reading values of the JavaScript objects that page scripts post to the shell's message handlers.
#pragma once

#include <jsc/jsc.h>

#include <string>

namespace lumo {

// The string property `name` of `object`; empty when `object` is not an object or the property
// is missing or not a string (a number or an object is not turned into text).
inline std::string JsStringProperty(JSCValue* object, const char* name) {
  if (!object || !jsc_value_is_object(object)) return "";
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v && jsc_value_is_string(v)) {
    gchar* s = jsc_value_to_string(v);
    if (s) out = s;
    g_free(s);
  }
  if (v) g_object_unref(v);
  return out;
}

// The boolean property `name` of `object`; false when it is missing or not a boolean.
inline bool JsBoolProperty(JSCValue* object, const char* name) {
  if (!object || !jsc_value_is_object(object)) return false;
  JSCValue* v = jsc_value_object_get_property(object, name);
  bool out = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
  if (v) g_object_unref(v);
  return out;
}

}  // namespace lumo
