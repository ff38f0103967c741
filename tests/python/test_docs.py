"""Every python block of docs/python.md runs, in order, in one namespace,
in a scratch folder (pictures without a display). Blocks that use hfw.link
or hfw.sweep run when the module has them."""
import os
import re

import matplotlib
import pytest

import hfw

matplotlib.use("Agg")

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "python.md")


@pytest.mark.slow
def test_python_blocks_of_the_guide_run(tmp_path, monkeypatch):
    with open(PAGE) as f:
        blocks = re.findall(r"^```python\n(.*?)^```", f.read(), re.S | re.M)
    assert len(blocks) >= 4
    monkeypatch.chdir(tmp_path)
    namespace = {}
    for code in blocks:
        if not hasattr(hfw, "link") and re.search(r"hfw\.(link|sweep)\(", code):
            continue
        exec(compile(code, PAGE, "exec"), namespace)  # noqa: S102  (the page's own examples)
