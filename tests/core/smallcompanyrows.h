#pragma once

namespace brovan::core::testing {

// What the small company holds, in SQL that the company file and a PostgreSQL company both take.
inline const char* const kSmallCompanyRows = R"SQL(
BEGIN;
INSERT INTO SY_PROFILE VALUES ('Test Trading Sdn Bhd', 'Test only', '1 Jalan Satu');
INSERT INTO SY_SERVER VALUES (782);
INSERT INTO AR_CUSTOMER (Code, CompanyName, BRN, REMARK) VALUES
  ('300-A0001', 'Ah Seng Trading', '201901000001', 'BRV-C00001'),
  ('300-B0001', 'Bintang Store', NULL, 'BRV-C00002');
INSERT INTO AP_SUPPLIER (Code, CompanyName, GSTNO) VALUES ('400-P0001', 'Prima Foods Sdn Bhd', '000111222333');
INSERT INTO ST_ITEM (Code, Description, Note) VALUES
  ('BEV-0001', 'Kopi 3in1 (20x30g)', 'Halal. Old code: OLD-0001'),
  ('BEV-0002', 'Teh Tarik 3in1 (15x40g)', NULL);
INSERT INTO ST_ITEM_UOM VALUES ('BEV-0001', 'CTN', 24), ('BEV-0001', 'PCS', 1), ('BEV-0002', 'PCS', 1);
INSERT INTO ST_ITEM_BARCODE VALUES ('BEV-0001', '9551234500017');
INSERT INTO ST_ITEM_COMPANY VALUES ('BEV-0002', 'BRV-10002', 'C'), ('BEV-0002', 'SUP-77', 'S');
COMMIT;
)SQL";

} // namespace brovan::core::testing
