// station-web's charts: the daily NG rate of the overview, and a run's spectrum at its NG moment
// with the product's filter boxes and its spectrogram. The data come as JSON (a block in the page
// or the run's evidence); nothing here writes markup from data, only text.
'use strict';

(function () {
  const body = document.body;
  let pending = 0;
  const done = () => {
    pending -= 1;
    if (pending === 0) {
      body.dataset.ready = '1';
    }
  };

  function rateChart() {
    const block = document.getElementById('ng-rate-data');
    const canvas = document.getElementById('ng-rate-chart');
    if (!block || !canvas) {
      return;
    }
    const data = JSON.parse(block.textContent);
    new Chart(canvas, {
      type: 'bar',
      data: {
        labels: data.labels,
        datasets: [{ label: '불량률 (%)', data: data.rates, backgroundColor: '#c0392b' }],
      },
      options: {
        animation: false,
        maintainAspectRatio: false,
        scales: { y: { beginAtZero: true, suggestedMax: 10, title: { display: true, text: '%' } } },
        plugins: {
          tooltip: {
            callbacks: { afterLabel: (item) => 'Total ' + data.runs[item.dataIndex] },
          },
        },
      },
    });
  }

  function levelColour(level, min, max) {
    const t = Math.max(0, Math.min(1, (level - min) / Math.max(max - min, 1)));
    // Dark blue through green and yellow to red, as the station's colour bar runs.
    const hue = 240 - 240 * t;
    return 'hsl(' + hue.toFixed(0) + ', 100%, ' + (20 + 35 * t).toFixed(0) + '%)';
  }

  function spectrumChart(e) {
    const canvas = document.getElementById('spectrum-chart');
    const points = e.moment.map((level, i) => ({ x: i * e.binHz, y: level }));
    const datasets = [{
      label: 'Spectrum ' + e.momentTime.toFixed(1) + ' s',
      data: points, borderColor: e.momentIsNg ? '#d00' : '#080', borderWidth: 1,
      pointRadius: 0, parsing: false,
    }];
    (e.filters || []).forEach((f, i) => {
      datasets.push({
        label: 'Filter ' + (i + 1) + ' ' + f.minHz + '-' + f.maxHz + ' Hz ' + f.inspectionLevel + ' dB',
        data: [{ x: f.minHz, y: 0 }, { x: f.minHz, y: f.inspectionLevel },
          { x: f.maxHz, y: f.inspectionLevel }, { x: f.maxHz, y: 0 }],
        borderColor: '#e67e22', borderWidth: 2, pointRadius: 0, parsing: false, fill: false,
      });
    });
    new Chart(canvas, {
      type: 'line',
      data: { datasets: datasets },
      options: {
        animation: false,
        maintainAspectRatio: false,
        scales: {
          x: { type: 'linear', title: { display: true, text: 'Hz' } },
          y: { min: 0, title: { display: true, text: 'dB' } },
        },
      },
    });
  }

  function spectrogramChart(e) {
    const canvas = document.getElementById('spectrogram-chart');
    const columns = e.columnTimes.length;
    const rows = e.gridBins;
    const rowHz = e.binHz * (1024 / rows);
    const floor = e.grid.length > 0 ? Math.min.apply(null, e.grid) : 0;
    const columnTime = (v) => e.columnTimes[Math.max(0, Math.min(columns - 1, Math.round(v)))] || 0;
    const cells = [];
    for (let c = 0; c < columns; c += 1) {
      for (let r = 0; r < rows; r += 1) {
        cells.push({ x: c, y: r, v: e.grid[c * rows + r] });
      }
    }
    new Chart(canvas, {
      type: 'matrix',
      data: {
        datasets: [{
          label: 'Spectrogram',
          data: cells,
          backgroundColor: (ctx) => levelColour(ctx.raw.v, floor, e.maxLevel),
          borderWidth: 0,
          width: ({ chart }) => (chart.chartArea || {}).width / Math.max(columns, 1),
          height: ({ chart }) => (chart.chartArea || {}).height / rows,
        }],
      },
      options: {
        animation: false,
        maintainAspectRatio: false,
        plugins: {
          legend: { display: false },
          tooltip: {
            callbacks: {
              label: (item) => columnTime(item.raw.x).toFixed(2) + ' s, ' +
                (item.raw.y * rowHz).toFixed(0) + ' Hz, ' + item.raw.v.toFixed(1) + ' dB',
            },
          },
        },
        scales: {
          x: {
            type: 'linear', offset: false, min: -0.5, max: columns - 0.5,
            ticks: { callback: (v) => columnTime(v).toFixed(1) + ' s' },
          },
          y: {
            type: 'linear', offset: false, reverse: false, min: -0.5, max: rows - 0.5,
            ticks: { callback: (v) => (Math.max(0, v) * rowHz / 1000).toFixed(1) + ' kHz' },
          },
        },
      },
    });
  }

  function rejudgedText(e) {
    const out = document.getElementById('rejudged');
    if (!e.rejudged) {
      out.textContent = '제품 설정을 읽을 수 없습니다: ' + (e.settingsError || '');
      return;
    }
    const r = e.rejudged;
    if (r.error) {
      out.textContent = '재판정할 수 없습니다: ' + r.error;
      return;
    }
    out.textContent = (r.ng ? 'NG' : 'OK') + (r.ng ? ' (NG 시간 ' + r.ngTime.toFixed(1) +
      ' s, 피크 ' + r.peak.toFixed(1) + ' dB)' : '') + ', 검사시간 ' + r.inspectionTime +
      ' s, Spectrum ' + r.spectra + '개, L.Pass ' + r.counted + ' / ' + r.lpassLimit;
    out.className = 'verdict ' + (r.ng ? 'ng' : 'ok');
  }

  function evidence() {
    const section = document.getElementById('evidence');
    if (!section) {
      return;
    }
    pending += 1;
    const state = document.getElementById('evidence-state');
    fetch(section.dataset.src)
      .then((response) => {
        if (!response.ok) {
          throw new Error('HTTP ' + response.status);
        }
        return response.json();
      })
      .then((e) => {
        state.textContent = e.moment.length > 0
          ? e.spectra + '개의 Spectrum' + (e.error ? ' (녹음 손상: ' + e.error + ')' : '')
          : '녹음에 Spectrum이 없습니다' + (e.error ? ': ' + e.error : '');
        if (e.moment.length > 0) {
          spectrumChart(e);
          spectrogramChart(e);
        }
        rejudgedText(e);
      })
      .catch((error) => {
        state.textContent = '녹음을 읽을 수 없습니다: ' + error.message;
        body.dataset.evidenceError = '1';
      })
      .finally(done);
  }

  function start() {
    pending += 1;
    rateChart();
    evidence();
    done();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
