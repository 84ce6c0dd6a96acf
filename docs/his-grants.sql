-- The database account the workstations use, with only the rights the program needs.
-- Change the database name (hos), the account's host pattern ('%': any address) and the
-- password before running it as a MySQL administrator.
CREATE USER 'korvalen'@'%' IDENTIFIED BY 'change-this-password';
-- Reads: users, staff, patients, code lists, HIS settings, the published update (patch) and the
-- patient's recorded services.
GRANT SELECT ON hos.* TO 'korvalen'@'%';
-- The recorded services: Save all inserts, and writes the grid's edits and deletions.
GRANT INSERT, UPDATE, DELETE ON hos.pp_special TO 'korvalen'@'%';
-- Service ids, handed out under LOCK TABLES serial WRITE.
GRANT INSERT, UPDATE ON hos.serial TO 'korvalen'@'%';
GRANT LOCK TABLES ON hos.* TO 'korvalen'@'%';
-- The newest build that has started; HIS setting names read at start are added when absent.
GRANT INSERT, UPDATE ON hos.sys_var TO 'korvalen'@'%';
-- This computer's department row and the ADMIN right, each added once when absent.
GRANT INSERT ON hos.comdep TO 'korvalen'@'%';
GRANT INSERT ON hos.accessoperation TO 'korvalen'@'%';
