// The add-on image entry point lives here.
