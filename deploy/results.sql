-- Result rows and day counters of the local database; read with SELECT * by position.
CREATE TABLE IF NOT EXISTS t_inspection (
  num INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  created_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  model_name VARCHAR(100) NOT NULL DEFAULT '',
  product_name VARCHAR(100) NOT NULL DEFAULT '',
  sensor_type VARCHAR(16) NOT NULL DEFAULT '',
  barcode VARCHAR(100) NOT NULL DEFAULT '',
  datetime DATETIME NULL DEFAULT NULL,
  error INT NOT NULL DEFAULT 0,
  t_error INT NOT NULL DEFAULT 0,
  t_mode INT NOT NULL DEFAULT 0,
  t_stamp DOUBLE NOT NULL DEFAULT 0,
  t_peak DOUBLE NOT NULL DEFAULT 0,
  b_error INT NOT NULL DEFAULT 0,
  b_mode INT NOT NULL DEFAULT 0,
  b_stamp DOUBLE NOT NULL DEFAULT 0,
  b_peak DOUBLE NOT NULL DEFAULT 0,
  reserved_str_01 VARCHAR(255) NOT NULL DEFAULT '',
  t_filename_img VARCHAR(512) NOT NULL DEFAULT '',
  b_filename_img VARCHAR(512) NOT NULL DEFAULT '',
  t_filename_wave VARCHAR(512) NOT NULL DEFAULT '',
  b_filename_wave VARCHAR(512) NOT NULL DEFAULT '',
  t_filename_data VARCHAR(512) NOT NULL DEFAULT '',
  b_filename_data VARCHAR(512) NOT NULL DEFAULT '',
  reserved_str_02 VARCHAR(255) NOT NULL DEFAULT '',
  plant_id VARCHAR(100) NOT NULL DEFAULT '',
  ugv_id VARCHAR(100) NOT NULL DEFAULT '',
  location_id VARCHAR(100) NOT NULL DEFAULT '',
  navigation_id VARCHAR(100) NOT NULL DEFAULT '',
  waypoint_id VARCHAR(100) NOT NULL DEFAULT '',
  waypoint_x DOUBLE NOT NULL DEFAULT 0,
  waypoint_y DOUBLE NOT NULL DEFAULT 0,
  map_id INT NOT NULL DEFAULT 0,
  target_id VARCHAR(100) NOT NULL DEFAULT '',
  course_start_time INT NOT NULL DEFAULT 0,
  KEY datetime (datetime)
) ENGINE=InnoDB;

-- The run stamp writes its time as HH-MM-SS; as text, a run in the first hour of a day would
-- sort before "<day> 00:00:00" and drop out of the day's BETWEEN. A date-time column reads any
-- punctuation as the separator. Tables made with a text column are converted (without strict
-- mode, so an unreadable old value cannot stop the provisioning).
SET @station_sql_mode = @@SESSION.sql_mode;
SET SESSION sql_mode = '';
ALTER TABLE t_inspection MODIFY COLUMN datetime DATETIME NULL DEFAULT NULL;
SET SESSION sql_mode = @station_sql_mode;

-- One row per product and day, and one 'Today' row per day.
CREATE TABLE IF NOT EXISTS t_summary (
  num INT NOT NULL AUTO_INCREMENT PRIMARY KEY,
  model_name VARCHAR(100) NOT NULL DEFAULT '',
  product_name VARCHAR(100) NOT NULL DEFAULT '',
  date VARCHAR(10) NOT NULL DEFAULT '',
  reset_datetime VARCHAR(32) NULL,
  total_count INT NOT NULL DEFAULT 0,
  pass_count INT NOT NULL DEFAULT 0,
  error_count INT NOT NULL DEFAULT 0,
  KEY product_day (product_name, date)
) ENGINE=InnoDB;

-- The journal key of every result the station has recorded here, written in the same
-- transaction as its row and counters: a result tried again (after a lost answer or a restart
-- of the station) is never recorded twice.
CREATE TABLE IF NOT EXISTS t_result_journal (
  journal_key CHAR(36) NOT NULL PRIMARY KEY,
  applied_at DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP
) ENGINE=InnoDB;

-- The mission of each run that a control server started, beside its row (the row's own columns
-- keep their layout): results can be looked up by mission.
CREATE TABLE IF NOT EXISTS t_inspection_mission (
  inspection_num INT NOT NULL PRIMARY KEY,
  mission_id VARCHAR(100) NOT NULL DEFAULT '',
  KEY mission_id (mission_id)
) ENGINE=InnoDB;

-- station-web reads a range of days, grouped or filtered by product, vehicle and verdict, newest
-- first. The first index answers the overview and the counts from the index alone; the others
-- let a list filtered by vehicle or product (and verdict) read only its own rows, in order.
CREATE INDEX IF NOT EXISTS web_day_product_vehicle
  ON t_inspection (datetime, product_name, ugv_id, error);
CREATE INDEX IF NOT EXISTS web_vehicle_day ON t_inspection (ugv_id, datetime);
CREATE INDEX IF NOT EXISTS web_product_day ON t_inspection (product_name, datetime);
CREATE INDEX IF NOT EXISTS web_vehicle_verdict_day ON t_inspection (ugv_id, error, datetime);
CREATE INDEX IF NOT EXISTS web_product_verdict_day ON t_inspection (product_name, error, datetime);
