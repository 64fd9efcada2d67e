-- Products and their sensor settings; applied to the web and to the bridge database. The
-- station reads both tables with SELECT * by position, so the column order is fixed.
CREATE TABLE IF NOT EXISTS t_product (
  num INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  product_name VARCHAR(100) NOT NULL DEFAULT '',
  sensor_type VARCHAR(32) NOT NULL DEFAULT '',
  time INT NOT NULL DEFAULT 0,
  time_max INT NOT NULL DEFAULT 0,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  reserved_str_01 VARCHAR(100) NOT NULL DEFAULT '',
  UNIQUE KEY product_name_unique (product_name)
) ENGINE=InnoDB;

-- A product is loaded by its name and needs exactly one row, so names are unique. A table made
-- before the key gets it here. Names already on several rows are listed instead (the key waits
-- until they are renamed or deleted and this runs again), so the provisioning does not fail.
SELECT CONCAT('t_product of ', DATABASE(), ': product name "', product_name, '" is on ',
              COUNT(*), ' rows, so the unique name key is not added yet') AS `duplicate product names`
FROM t_product GROUP BY product_name HAVING COUNT(*) > 1;
SET @station_duplicates = (SELECT COUNT(*) FROM (SELECT product_name FROM t_product
                           GROUP BY product_name HAVING COUNT(*) > 1) AS duplicates);
SET @station_unique = (SELECT COUNT(*) FROM information_schema.statistics
                       WHERE table_schema = DATABASE() AND table_name = 't_product'
                       AND column_name = 'product_name' AND non_unique = 0);
SET @station_plain = (SELECT COUNT(*) FROM information_schema.statistics
                      WHERE table_schema = DATABASE() AND table_name = 't_product'
                      AND index_name = 'product_name' AND non_unique = 1);
SET @station_sql = IF(@station_duplicates = 0 AND @station_unique = 0,
                      CONCAT('ALTER TABLE t_product ADD UNIQUE KEY product_name_unique (product_name)',
                             IF(@station_plain > 0, ', DROP KEY product_name', '')),
                      'DO 0');
PREPARE station_statement FROM @station_sql;
EXECUTE station_statement;
DEALLOCATE PREPARE station_statement;

-- A new row gets only its keys, the focus time and option and the address; the defaults make
-- every other setting a number: camera port 6340, all five filters enabled.
CREATE TABLE IF NOT EXISTS t_sensor (
  product_name VARCHAR(100) NOT NULL,
  sensor_type VARCHAR(16) NOT NULL,
  title VARCHAR(100) NOT NULL DEFAULT '',
  inspection_mode INT NOT NULL DEFAULT 1,
  gain_index INT NOT NULL DEFAULT 0,
  area_mode INT NOT NULL DEFAULT 0,
  area_line_1 INT NOT NULL DEFAULT 0,
  area_line_2 INT NOT NULL DEFAULT 319,
  area_rect_x1 INT NOT NULL DEFAULT 0,
  area_rect_y1 INT NOT NULL DEFAULT 0,
  area_rect_x2 INT NOT NULL DEFAULT 319,
  area_rect_y2 INT NOT NULL DEFAULT 239,
  ip_addr VARCHAR(64) NOT NULL DEFAULT '',
  port INT NOT NULL DEFAULT 6340,
  freq_max INT NOT NULL DEFAULT 8000,
  freq_min INT NOT NULL DEFAULT 5000,
  distance INT NOT NULL DEFAULT 1000,
  specturm_global_update INT NOT NULL DEFAULT 0,
  specturm_local_update INT NOT NULL DEFAULT 0,
  specturm_triger INT NOT NULL DEFAULT 0,
  acoustic_level INT NOT NULL DEFAULT 30,
  spectrum_triger_level INT NOT NULL DEFAULT 0,
  filter_01_enable INT NOT NULL DEFAULT 1,
  filter_01_mode INT NOT NULL DEFAULT 0,
  filter_01_freq_max INT NOT NULL DEFAULT 8000,
  filter_01_freq_min INT NOT NULL DEFAULT 5000,
  filter_01_level INT NOT NULL DEFAULT 40,
  filter_01_inspection_level INT NOT NULL DEFAULT 40,
  filter_02_enable INT NOT NULL DEFAULT 1,
  filter_02_mode INT NOT NULL DEFAULT 0,
  filter_02_freq_max INT NOT NULL DEFAULT 8000,
  filter_02_freq_min INT NOT NULL DEFAULT 5000,
  filter_02_level INT NOT NULL DEFAULT 40,
  filter_02_inspection_level INT NOT NULL DEFAULT 40,
  filter_03_enable INT NOT NULL DEFAULT 1,
  filter_03_mode INT NOT NULL DEFAULT 0,
  filter_03_freq_max INT NOT NULL DEFAULT 8000,
  filter_03_freq_min INT NOT NULL DEFAULT 5000,
  filter_03_level INT NOT NULL DEFAULT 40,
  filter_03_inspection_level INT NOT NULL DEFAULT 40,
  filter_04_enable INT NOT NULL DEFAULT 1,
  filter_04_mode INT NOT NULL DEFAULT 0,
  filter_04_freq_max INT NOT NULL DEFAULT 8000,
  filter_04_freq_min INT NOT NULL DEFAULT 5000,
  filter_04_level INT NOT NULL DEFAULT 40,
  filter_04_inspection_level INT NOT NULL DEFAULT 40,
  filter_05_enable INT NOT NULL DEFAULT 1,
  filter_05_mode INT NOT NULL DEFAULT 0,
  filter_05_freq_max INT NOT NULL DEFAULT 8000,
  filter_05_freq_min INT NOT NULL DEFAULT 5000,
  filter_05_level INT NOT NULL DEFAULT 40,
  filter_05_inspection_level INT NOT NULL DEFAULT 40,
  inspection_filter_index INT NOT NULL DEFAULT 0,
  inspection_filter_num INT NOT NULL DEFAULT 0,
  reserved_str_01 VARCHAR(255) NOT NULL DEFAULT '',
  reserved_str_02 VARCHAR(255) NOT NULL DEFAULT '',
  reserved_str_03 VARCHAR(255) NOT NULL DEFAULT '',
  reserved_str_04 VARCHAR(255) NOT NULL DEFAULT '',
  reserved_str_05 VARCHAR(255) NOT NULL DEFAULT '',
  reserved_int_01 INT NOT NULL DEFAULT 0,
  reserved_int_02 INT NOT NULL DEFAULT 0,
  reserved_int_03 INT NOT NULL DEFAULT 0,
  reserved_int_04 INT NOT NULL DEFAULT 0,
  reserved_int_05 INT NOT NULL DEFAULT 0,
  reserved_int_06 INT NOT NULL DEFAULT 0,
  reserved_int_07 INT NOT NULL DEFAULT 0,
  reserved_int_08 INT NOT NULL DEFAULT 0,
  reserved_int_09 INT NOT NULL DEFAULT 0,
  reserved_int_10 INT NOT NULL DEFAULT 0,
  KEY product_sensor (product_name, sensor_type)
) ENGINE=InnoDB;
