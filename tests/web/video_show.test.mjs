// "Save as video" of the whole show in each browser, through the control
// as a user makes it: the native recorder's frames, rate and 4:3 shape,
// whole parameter sets, frames like the native dumps, the length and
// shape the browser's own video element shows; then the show plays again.
// (A file of its own: it takes as long as all of video.test.mjs.)
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeClean } from './support.mjs';
import { PAGE, click, line, openPlayer, checkVideo } from './video_check.mjs';
import { inBrowsers } from './browser.mjs';

inBrowsers('the video', (browser) => {
  test('the whole show through the control: the native recording\'s frames, rate and 4:3, frames like the native dumps', async () => {
    const page = await openPlayer(browser, PAGE);
    await page.z.untilFrame(30);  // the show plays in real time
    await click(page, '.zv-open');
    assert.equal(await page.eval('document.querySelector(".zv-panel").hidden'), false);
    await click(page, '.zv-start');
    await page.until('document.querySelector(".zv progress").max > 1', 60000);  // counted
    const file = await page.downloaded(() => line(page), 240000);
    const said = await checkVideo(browser, page, file, 0);
    if (browser.chromium) assert.equal(said.codec, 'H.264');
    // Then the show plays again from its start.
    await page.z.untilState('running');
    await page.z.untilFrame(5, 20000);
    await closeClean(page, 'making the whole show\'s video');
  });
});
