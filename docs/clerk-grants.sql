-- What a clerk's workstation needs in a shared company on PostgreSQL, and nothing more: to read
-- the master data and the documents, to add documents and their lines, and to take numbers from
-- the numbering counter. Nothing here lets a clerk change or remove what is stored.
--
-- Run it once in each company database, as the database's owner:
--   psql "postgresql://owner@db.office/company" -f docs/clerk-grants.sql
-- then give each clerk a login in the role (a role belongs to the whole server, so a second
-- company on it grants to the same role):
--   CREATE ROLE alice LOGIN PASSWORD 'a password of her own' IN ROLE brovan_clerk;
-- The clerk keeps the password in her password file (~/.pgpass), never in the program's settings:
--   db.office:5432:company:alice:a password of her own

DO $$
BEGIN
  IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'brovan_clerk') THEN
    CREATE ROLE brovan_clerk NOLOGIN;
  END IF;
  EXECUTE format('GRANT CONNECT ON DATABASE %I TO brovan_clerk', current_database());
END
$$;

GRANT USAGE ON SCHEMA public TO brovan_clerk;

-- The company profile, the build number and the master data that verification looks up.
GRANT SELECT ON SY_PROFILE, SY_SERVER, AR_CUSTOMER, AP_SUPPLIER,
  ST_ITEM, ST_ITEM_UOM, ST_ITEM_BARCODE, ST_ITEM_COMPANY TO brovan_clerk;

-- The documents: read by verification (a number already used) and the credit note export, added
-- to by posting, with the customer and supplier ledgers that invoices write.
GRANT SELECT ON AR_CN TO brovan_clerk;
GRANT SELECT, INSERT ON SL_SO, SL_SODTL, SL_IV, SL_IVDTL, PH_PO, PH_PODTL, PH_PI, PH_PIDTL,
  AR_IV, AP_PI TO brovan_clerk;

-- The numbering counter: "<<New>>" takes the next number, and a number typed in the series'
-- form moves the series past it.
GRANT SELECT, UPDATE ON SY_DOCSERIES TO brovan_clerk;
