"""The sample plug-in (examples/plugins) in a title's Component folder, driven by page links."""
import os
import shutil
import unittest

from lumo_e2e import LumoTestCase, sample_plugin_path


class PluginTest(LumoTestCase):
    def plugin_title(self, encoding):
        """The basic fixture with the built sample plug-in, its AddIn.ini in `encoding`."""
        plugin = sample_plugin_path()
        if plugin is None:
            self.fail("the sample plug-in is not built (examples/plugins in the build folder)")
        title = self.title(folder="title-" + encoding)
        component = os.path.join(title, "Component")
        shutil.copy(plugin, os.path.join(component, "demo_plugin.so"))
        registry = os.path.join(component, "AddIn.ini")
        with open(registry, encoding="utf-8") as f:
            text = f.read()
        with open(registry, "wb") as f:
            f.write(text.encode(encoding))
        return title

    def test_protocol_link_writes_into_the_page(self):
        for encoding in ("utf-8", "gbk"):
            with self.subTest(registry=encoding):
                run, rect = self.start_and_load(self.plugin_title(encoding))
                probe = run.wait_event("plugin.probe", timeout=5, name="DemoPlugin")
                self.assertTrue(probe.get("loaded"), "the demo plug-in is resident: %s" % probe)
                mark = run.mark()
                run.click_slot(rect, 3, 0)  # demo://write/Written%20by%20the%20plug-in
                answer = run.wait_event("plugin.answer", after=mark, name="DemoPlugin")
                self.assertEqual(answer.get("action"), 1)
                written = run.wait_event("plugin.request", after=mark, message="write")
                self.assertTrue(written.get("written"), written)
                self.assertIn("WRITTEN BY THE PLUG-IN", written.get("text", "").upper())
                self.assertTrue(run.running())
                run.stop()

    def test_search_request_highlights_terms_in_the_next_page(self):
        run, rect = self.start_and_load(self.plugin_title("utf-8"))
        mark = run.mark()
        run.click_slot(rect, 3, 1)  # demo://search/+pelican%20+lighthouse%20-cape
        request = run.wait_event("plugin.request", after=mark, message="navigate")
        self.assertFalse(request.get("ignored", False), request)
        run.wait_load("unit1/c_02.htm", after=mark)
        highlight = run.wait_event("highlight", after=mark, window="main")
        self.assertEqual(highlight.get("terms"), ["pelican", "lighthouse"])
        self.assertTrue(highlight.get("written"), highlight)

    def test_plugins_get_page_addresses_with_backslashes(self):
        title = self.plugin_title("utf-8")
        page = os.path.join(title, "unit1", "c_01.htm")
        with open(page, encoding="utf-8") as f:
            text = f.read()
        link = ('<a href="demo://write/shown" style="position:absolute;left:20px;top:500px;width:200px;'
                'height:60px;display:block;background:#ccc">write</a>')
        with open(page, "w", encoding="utf-8") as f:
            f.write(text.replace("</body>", link + "</body>"))
        run, rect = self.start_and_load(title)
        mark = run.mark()
        run.click_slot(rect, 1, 0)  # unit1/c_01.htm
        run.wait_load("unit1/c_01.htm", after=mark)
        mark = run.mark()
        run.click_page(rect, 120, 530)
        written = run.wait_event("plugin.request", after=mark, message="write")
        # The plug-in's CurrentUrl and the address its RecordAction got, as Windows gave them.
        self.assertIn("unit1\\c_01.htm", written.get("text", "").lower())
        self.assertNotIn("unit1/c_01.htm", written.get("text", "").lower())


if __name__ == "__main__":
    unittest.main()
